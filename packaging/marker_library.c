/* Planted in a directory under the name of a library a program loads: if
 * the program ever loads it, its constructor leaves the file MARKER there.
 * It also needs the real library by its full path, so a program that loads
 * it still finds every symbol and runs on. */
#include <fcntl.h>
#include <unistd.h>

__attribute__((constructor)) static void LeaveMarker(void) {
    const int fd = open(MARKER, O_WRONLY | O_CREAT, 0644);
    if (fd >= 0) close(fd);
}
