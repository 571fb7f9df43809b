// Windows test builds only (force-included): the few POSIX calls that tests use to arrange
// their environment and scratch directories. Values go to the system's environment block,
// which the program reads and child processes inherit.
#pragma once
#ifdef _WIN32
#ifdef __cplusplus
extern "C" {
#endif
int setenv(const char* name, const char* value, int overwrite);
int unsetenv(const char* name);
char* mkdtemp(char* pattern);
#ifdef __cplusplus
}
#endif
#endif
