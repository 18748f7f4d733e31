// What a page may include: the shell, the lock list, the lock API it speaks
// through, the hex editor.
#include "lockapi/vk_api.h"
#include "shell/message_box.h"
#include "widgets/qhexedit.h"
#include "wrapper/lock_list.h"
