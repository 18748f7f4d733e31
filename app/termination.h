#ifndef VELKOR_TERMINATION_H
#define VELKOR_TERMINATION_H

class QCoreApplication;

// Ends the event loop on SIGTERM or SIGINT, so a session logout or Ctrl+C ends the program the
// way closing its window does, with exit code 0.
void quitOnTerminationSignals(QCoreApplication &application);

#endif
