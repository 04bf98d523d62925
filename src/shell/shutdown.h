#pragma once

class QtWindowPort;

// The program's end, after the message loop: boxes are no longer shown, the poll thread is told to
// end and a call in progress is cut at once (closing the window gave it its grace already). The
// main thread goes on serving the workers' messages to the pages until every worker has ended, and
// returns once all are joined. The pages must still exist.
void EndWorkers(QtWindowPort& port);
