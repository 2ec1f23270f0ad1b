// A private X server for one process, so that tests and benchmarks neither
// need nor disturb a real display and can run side by side.
#ifndef QUINDREL_TESTS_XVFB_H
#define QUINDREL_TESTS_XVFB_H

#include <sys/types.h>

#include <string>

// Starts Xvfb on a free display and points DISPLAY at it; throws when it
// cannot. The server also ends when this process does.
void iniciarXvfb();
void pararXvfb();

// Starts one more Xvfb on a free display, ready for connections, with one
// screen of `pantalla` ("WIDTHxHEIGHTxDEPTH"), and returns its name (":N");
// `servidor` receives its process id.
std::string lanzarXvfb(pid_t& servidor, const std::string& pantalla = "1280x1024x24");
void pararXvfb(pid_t& servidor);

#endif
