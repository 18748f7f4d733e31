// A page reaching up to the main window that uses it.
#include "mainwindow.h"
