// The leak checker's defaults in a sanitized build of a program that loads
// the Qt front-end at run time (keskade-control, the Qt automation's tests).
//
// The front-end library and Qt's, loaded by dlopen, keep their thread-local
// variables in blocks that the C library allocates on a thread's first use.
// The runtime's __tls_get_addr hook takes a block that happens to start 16
// bytes into a page for one with the header of an older C library, and reads
// its range from the two words before it: at exit the leak check then scans
// that made-up range and dies ("Tracer caught signal 11"), now and then, as
// the blocks of Qt's threads land. Without the hook the blocks are still
// scanned, as the heap chunks they are, from the thread's own descriptor.
// An LSAN_OPTIONS in the environment still has the last word.
extern "C" const char* __lsan_default_options() { return "intercept_tls_get_addr=0"; }
