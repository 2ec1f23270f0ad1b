// A private X server for one test process, so that tests neither need nor
// disturb a real display and can run side by side.
#ifndef QUINDREL_TESTS_XVFB_H
#define QUINDREL_TESTS_XVFB_H

// Starts Xvfb on a free display and points DISPLAY at it; the server ends
// when the test process does.
void iniciarXvfb();

#endif
