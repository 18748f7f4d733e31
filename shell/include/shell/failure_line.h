#ifndef VELKOR_FAILURE_LINE_H
#define VELKOR_FAILURE_LINE_H

#include <QString>
#include <cstdint>

// The one line in which a failed operation is reported: the operation's translated text, then
// the translated "错误码", the code as 0x and eight hex digits, the status text of its name in
// parentheses and a translated "！". For example "验证失败！错误码: 0x0200a006(...)！". The two
// sentences are joined as the interface language joins sentences: directly in Chinese, with a
// blank in English. When the code names a cause the user can remedy (no access to the device,
// a login value the lock refuses, a developer PIN not verified), a translated hint follows on a
// line of its own.
QString failureLine(const char *operationText, uint32_t code);

// The first line of a report: the failure line without its hint, for places of one line.
QString firstLineOf(const QString &report);

#endif
