#include "shell/failure_line.h"

#include "lockapi/vk_status.h"
#include "shell/status_catalogue.h"
#include "shell/status_texts.h"
#include "shell/text_table.h"

namespace {

// Chinese runs sentences together; languages written in Latin letters put a blank between them.
// The translated code word that starts the second sentence tells which the interface speaks.
QString gapBefore(const QString &sentence) {
    return !sentence.isEmpty() && sentence.front().script() == QChar::Script_Latin ? QStringLiteral(" ")
                                                                                   : QString();
}

// What the user can do about a failure whose cause the code tells; null when it tells none.
const char *hintFor(uint32_t code) {
    switch (code) {
    case VK_STATUS_CLASS | VK_ERROR_SYSTEM_FILE_INVALID_ACCESS:
        return "没有访问加密锁的权限：请按README安装udev规则，然后重新插入加密锁。";
    case VK_STATUS_CLASS | VK_ERROR_WRONG_PASSWORD:
        return "加密锁不接受登录值：请检查设置config.login_value。";
    case VK_STATUS_CLASS | VK_ERROR_NO_PRIVILEGE:
    case VK_STATUS_CLASS | VK_ERROR_PRIVILEGE:
        return "请先验证开发者PIN。";
    default:
        return nullptr;
    }
}

} // namespace

QString failureLine(const char *operationText, uint32_t code) {
    const QString hexCode = QStringLiteral("%1").arg(code, 8, 16, QLatin1Char('0'));
    const QString statusText =
        QString::fromStdString(StatusTexts::instance().errorTextByName(nameOfCode(code)));
    const QString codeWord = translate("错误码");
    // One multi-argument arg(): a '%' in a status text must not be taken for a placeholder.
    QString line = translate(operationText).trimmed() + gapBefore(codeWord) +
                   QStringLiteral("%1: 0x%2(%3)%4").arg(codeWord, hexCode, statusText, translate("！"));
    if (const char *hint = hintFor(code)) {
        line += QLatin1Char('\n') + translate(hint);
    }
    return line;
}

QString firstLineOf(const QString &report) {
    return report.section(QLatin1Char('\n'), 0, 0);
}
