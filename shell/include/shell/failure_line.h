#ifndef VELKOR_FAILURE_LINE_H
#define VELKOR_FAILURE_LINE_H

#include <QString>
#include <cstdint>

// The one line in which a failed operation is reported: the operation's translated text, then
// the translated "错误码", the code as 0x and eight hex digits, the status text of its name in
// parentheses and a translated "！". For example "验证失败！错误码: 0x0200a006(...)！".
QString failureLine(const char *operationText, uint32_t code);

#endif
