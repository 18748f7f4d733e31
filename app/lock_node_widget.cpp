#include "lock_node_widget.h"

#include "shell/failure_line.h"
#include "shell/text_table.h"
#include "wrapper/lock_entry.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariant>

namespace {

constexpr int kNodeHeight = 34;
constexpr int kGapBeforeButton = 6;
constexpr const char *kRedLabel = "QLabel{color: rgb(255, 0, 0);}";
constexpr const char *kBlackLabel = "QLabel{color: rgb(0, 0, 0);}";
constexpr const char *kLinkButton = "QPushButton{ text-align:left; color: rgb(0, 0, 255); "
                                    "background: rgba(255,255,255,0%); border:0px; font-underline:1;};";

} // namespace

LockNodeWidget::LockNodeWidget(QWidget *parent)
    : QWidget(parent), serialNumberLabel_(new QLabel), statusLabel_(new QLabel),
      verifyButton_(new QPushButton(translate("校验"))) {
    setContentsMargins(2, 2, 2, 2);
    setFixedHeight(kNodeHeight);
    serialNumberLabel_->setObjectName(QStringLiteral("lab_chip_sn"));
    statusLabel_->setObjectName(QStringLiteral("lab_status"));
    verifyButton_->setObjectName(QStringLiteral("btn_verifyDevpPIN"));
    verifyButton_->setStyleSheet(QLatin1String(kLinkButton));

    auto *serialRow = new QHBoxLayout;
    serialRow->addWidget(serialNumberLabel_);
    serialRow->addStretch();
    auto *statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(kGapBeforeButton);
    statusRow->addWidget(statusLabel_);
    statusRow->addWidget(verifyButton_);
    statusRow->addStretch();
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    // Two rows of text in 34 pixels leave no room between them.
    rows->setSpacing(0);
    rows->addLayout(serialRow);
    rows->addLayout(statusRow);
}

void LockNodeWidget::showLock(LockEntry *lock) {
    verifyButton_->setProperty("lock", QVariant::fromValue(lock));
    serialNumberLabel_->setText(lock->serialNumber());
    showStatus(QString(), kRedLabel);
    verifyButton_->hide();

    if (const uint32_t code = lock->ensureOpen()) {
        showStatus(failureLine("打开锁失败，", code), kRedLabel);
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

void LockNodeWidget::showStatus(const QString &text, const char *styleSheet) {
    statusLabel_->setText(text);
    statusLabel_->setStyleSheet(QLatin1String(styleSheet));
}
