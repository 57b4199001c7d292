/* The floor of a whole run: a static C program that writes one line and
 * ends. bench/run builds it as the program is linked (cc -static-pie) and
 * runs it in turn with the program's script run, as the yardstick of a
 * start, a report and an end. */
#include <unistd.h>

int main(void)
{
    static const char line[] = "\" battery level : 40%\\r\\n start level : 40%\"\n";
    return write(STDOUT_FILENO, line, sizeof line - 1) == (ssize_t)(sizeof line - 1) ? 0 : 1;
}
