/*
 * Starts libgit2 in a function-local static, so a failed start throws again at each later call;
 * library errors become exceptions.
 */
#include "libgit2.h"

#include <git2/errors.h>
#include <git2/global.h>

#include <stdexcept>
#include <string>

void usarLibgit2() {
  static const int iniciada = git_libgit2_init();
  if (iniciada < 0) falloDeLibgit2("libgit2");
}

void falloDeLibgit2(const char* que) {
  const git_error* error = git_error_last();
  throw std::runtime_error(std::string(que) + ": " + (error && error->message ? error->message : "libgit2 failed"));
}
