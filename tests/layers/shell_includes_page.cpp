// The shell reaching up to a page.
#include "pages/dlgbasicinfo.h"
