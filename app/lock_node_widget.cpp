#include "lock_node_widget.h"

#include "shell/failure_line.h"
#include "shell/text_table.h"
#include "wrapper/lock_entry.h"
#include "wrapper/lock_texts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>

namespace {

constexpr int kMargin = 2;
constexpr int kGapBeforeButton = 6;
constexpr const char *kRedLabel = "QLabel{color: rgb(255, 0, 0);}";
constexpr const char *kBlackLabel = "QLabel{color: rgb(0, 0, 0);}";
constexpr const char *kSimulatedMark = "QLabel{color: rgb(128, 80, 0);}";
constexpr const char *kLinkButton = "QPushButton{ text-align:left; color: rgb(0, 0, 255); "
                                    "background: rgba(255,255,255,0%); border:0px; padding:0px; "
                                    "text-decoration: underline; }";

QPushButton *linkButton(const char *objectName, const char *text) {
    auto *button = new QPushButton(translate(text));
    button->setObjectName(QLatin1String(objectName));
    button->setStyleSheet(QLatin1String(kLinkButton));
    return button;
}

} // namespace

LockNodeWidget::LockNodeWidget(QWidget *parent)
    : QWidget(parent), serialNumberLabel_(new QLabel), simulatedLabel_(new QLabel(translate("[模拟]"))),
      statusLabel_(new QLabel), verifyButton_(linkButton("btn_verifyDevpPIN", "校验")),
      retryButton_(linkButton("btn_retry", "重试")) {
    setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    serialNumberLabel_->setObjectName(QStringLiteral("lab_chip_sn"));
    simulatedLabel_->setObjectName(QStringLiteral("lab_simulated"));
    simulatedLabel_->setStyleSheet(QLatin1String(kSimulatedMark));
    simulatedLabel_->setToolTip(translate("模拟加密锁（velkor-sim），不是真实的设备"));
    simulatedLabel_->hide();
    statusLabel_->setObjectName(QStringLiteral("lab_status"));
    // Texts from the lock are never taken for markup.
    serialNumberLabel_->setTextFormat(Qt::PlainText);
    statusLabel_->setTextFormat(Qt::PlainText);
    // A narrow tree cuts the state short rather than the button after it; the tooltip has it all.
    statusLabel_->setMinimumWidth(1);

    auto *serialRow = new QHBoxLayout;
    serialRow->addWidget(serialNumberLabel_);
    serialRow->addWidget(simulatedLabel_);
    serialRow->addStretch();
    auto *statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(kGapBeforeButton);
    statusRow->addWidget(statusLabel_);
    statusRow->addWidget(verifyButton_);
    statusRow->addWidget(retryButton_);
    statusRow->addStretch();
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    // Two lines of text, line spacing apart: nothing more between them.
    rows->setSpacing(0);
    rows->addLayout(serialRow);
    rows->addLayout(statusRow);
    fitHeightToFont();
}

void LockNodeWidget::showLock(LockEntry *lock) {
    verifyButton_->setProperty("lock", QVariant::fromValue(lock));
    retryButton_->setProperty("lock", QVariant::fromValue(lock));
    serialNumberLabel_->setText(lock->identityRead() ? lock->serialNumber() : noValueText());
    simulatedLabel_->setVisible(lock->isSimulated());
    showStatus(QString(), kRedLabel);
    verifyButton_->hide();
    retryButton_->hide();

    if (!lock->identityRead()) {
        showStatus(translate("未能读出加密锁的信息！"), kRedLabel);
        retryButton_->show();
        return;
    }
    // The lock was opened when it was read: one that did not open then is only tried again on
    // request.
    if (lock->handle() == 0) {
        showStatus(failureLine("打开锁失败，", lock->openFailure()), kRedLabel);
        retryButton_->show();
        return;
    }
    if (!lock->developerPinChanged()) {
        showStatus(translate("初始开发者PIN尚未修改，请前往'PIN管理'页面修改！"), kRedLabel);
        return;
    }
    if (!lock->developerPinVerified()) {
        showStatus(translate("开发者PIN未验证！"), kRedLabel);
        verifyButton_->show();
        return;
    }
    showStatus(translate("开发者PIN已验证"), kBlackLabel);
}

void LockNodeWidget::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        fitHeightToFont();
    }
}

void LockNodeWidget::showStatus(const QString &state, const char *styleSheet) {
    statusLabel_->setText(firstLineOf(state));
    statusLabel_->setStyleSheet(QLatin1String(styleSheet));
    setToolTip(state.isEmpty() ? QString() : serialNumberLabel_->text() + QLatin1Char('\n') + state);
}

void LockNodeWidget::fitHeightToFont() {
    // The tree gives the node's row this height too.
    setFixedHeight(2 * kMargin + 2 * fontMetrics().lineSpacing());
}
