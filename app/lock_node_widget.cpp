#include "lock_node_widget.h"

#include "shell/failure_line.h"
#include "shell/text_table.h"
#include "wrapper/lock_entry.h"
#include "wrapper/lock_texts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariant>

namespace {

constexpr int kMargin = 2;
constexpr int kGapBeforeButton = 6;
constexpr const char *kRedLabel = "QLabel{color: rgb(255, 0, 0);}";
constexpr const char *kBlackLabel = "QLabel{color: rgb(0, 0, 0);}";
constexpr const char *kHighlightedLabel = "QLabel{color: palette(highlighted-text);}";
constexpr const char *kSimulatedMark = "QLabel{color: rgb(128, 80, 0);}";
constexpr const char *kLinkButton = "QPushButton{ text-align:left; color: %1; "
                                    "background: rgba(255,255,255,0%); border:0px; padding:0px; "
                                    "text-decoration: underline; }";
constexpr const char *kBlueLink = "rgb(0, 0, 255)";
constexpr const char *kHighlightedLink = "palette(highlighted-text)";

// A label of one line that ends its text in "…" where it has no room for all of it; its text
// stays whole, for the tooltip and the screen reader.
class ElidingLabel : public QLabel {
public:
    ElidingLabel() {
        setTextFormat(Qt::PlainText);
        // The tree may be narrower than the text: the label then cuts it short.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    QSize minimumSizeHint() const override { return QSize(1, QLabel::minimumSizeHint().height()); }

    // What the label shows of its text at its width.
    QString shownText() const {
        return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(), shownText(),
                              foregroundRole());
    }
};

QPushButton *linkButton(const char *objectName, const char *text) {
    auto *button = new QPushButton(translate(text));
    button->setObjectName(QLatin1String(objectName));
    button->setStyleSheet(QString::fromLatin1(kLinkButton).arg(QLatin1String(kBlueLink)));
    return button;
}

} // namespace

LockNodeWidget::LockNodeWidget(QWidget *parent)
    : QWidget(parent), serialNumberLabel_(new ElidingLabel), simulatedLabel_(new QLabel(translate("[模拟]"))),
      statusLabel_(new ElidingLabel), verifyButton_(linkButton("btn_verifyDevpPIN", "校验")),
      retryButton_(linkButton("btn_retry", "重试")) {
    setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    serialNumberLabel_->setObjectName(QStringLiteral("lab_chip_sn"));
    simulatedLabel_->setObjectName(QStringLiteral("lab_simulated"));
    simulatedLabel_->setToolTip(translate("模拟加密锁（velkor-sim），不是真实的设备"));
    simulatedLabel_->hide();
    statusLabel_->setObjectName(QStringLiteral("lab_status"));
    // Texts from the lock are never taken for markup (the labels show plain text). A narrow tree
    // cuts the state short rather than the button after it; the tooltip has it all.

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
    showStatus(QString(), true);
    verifyButton_->hide();
    retryButton_->hide();

    if (!lock->identityRead()) {
        // Nodes of locks that could not tell who they are differ by their paths alone.
        showStatus(translate("未能读出加密锁的信息！"), true);
        const uint32_t failure = lock->identifyFailure();
        setToolTip(lock->path() + QLatin1Char('\n') +
                   (failure != 0 ? failureLine("未能读出加密锁的信息！", failure)
                                 : translate("未能读出加密锁的信息！")));
        retryButton_->show();
        return;
    }
    // The lock was opened when it was read: one that did not open then is only tried again on
    // request.
    if (lock->handle() == 0) {
        showStatus(failureLine("打开锁失败，", lock->openFailure()), true);
        retryButton_->show();
        return;
    }
    if (!lock->developerPinChanged()) {
        showStatus(translate("初始开发者PIN尚未修改，请前往'PIN管理'页面修改！"), true);
        return;
    }
    if (!lock->developerPinVerified()) {
        showStatus(translate("开发者PIN未验证！"), true);
        verifyButton_->show();
        return;
    }
    showStatus(translate("开发者PIN已验证"), false);
}

void LockNodeWidget::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        fitHeightToFont();
    }
}

void LockNodeWidget::setHighlighted(bool highlighted) {
    if (highlighted != highlighted_) {
        highlighted_ = highlighted;
        applyColours();
    }
}

QString LockNodeWidget::accessibleText() const {
    QString serialNumber = serialNumberLabel_->text();
    if (!simulatedLabel_->isHidden()) {
        serialNumber += QLatin1Char(' ') + simulatedLabel_->text();
    }
    return state_.isEmpty() ? serialNumber : serialNumber + QLatin1Char('\n') + state_;
}

void LockNodeWidget::showStatus(const QString &state, bool alarming) {
    state_ = state;
    alarming_ = alarming;
    statusLabel_->setText(firstLineOf(state));
    applyColours();
    setToolTip(accessibleText());
}

void LockNodeWidget::applyColours() {
    serialNumberLabel_->setStyleSheet(highlighted_ ? QLatin1String(kHighlightedLabel) : QString());
    simulatedLabel_->setStyleSheet(QLatin1String(highlighted_ ? kHighlightedLabel : kSimulatedMark));
    statusLabel_->setStyleSheet(QLatin1String(highlighted_ ? kHighlightedLabel
                                              : alarming_  ? kRedLabel
                                                           : kBlackLabel));
    const QString link =
        QString::fromLatin1(kLinkButton).arg(QLatin1String(highlighted_ ? kHighlightedLink : kBlueLink));
    verifyButton_->setStyleSheet(link);
    retryButton_->setStyleSheet(link);
}

void LockNodeWidget::fitHeightToFont() {
    // The tree gives the node's row this height too.
    setFixedHeight(2 * kMargin + 2 * fontMetrics().lineSpacing());
}
