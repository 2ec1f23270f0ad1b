// A private X server for one process, so that tests and benchmarks neither
// need nor disturb a real display and can run side by side.
#ifndef QUINDREL_TESTS_XVFB_H
#define QUINDREL_TESTS_XVFB_H

// Starts Xvfb on a free display and points DISPLAY at it; throws when it
// cannot. The server also ends when this process does.
void iniciarXvfb();
void pararXvfb();

#endif
