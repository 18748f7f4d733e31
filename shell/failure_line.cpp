#include "shell/failure_line.h"

#include "shell/status_catalogue.h"
#include "shell/status_texts.h"
#include "shell/text_table.h"

QString failureLine(const char *operationText, uint32_t code) {
    const QString hexCode = QStringLiteral("%1").arg(code, 8, 16, QLatin1Char('0'));
    const QString statusText =
        QString::fromStdString(StatusTexts::instance().errorTextByName(nameOfCode(code)));
    // One multi-argument arg(): a '%' in a status text must not be taken for a placeholder.
    return translate(operationText) +
           QStringLiteral("%1: 0x%2(%3)%4").arg(translate("错误码"), hexCode, statusText, translate("！"));
}
