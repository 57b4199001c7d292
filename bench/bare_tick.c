/* The floor of a terminal tick: sleep a second in poll() on the terminal,
 * look at the terminal once more, write 16 bytes to it; for ever. bench/run
 * builds it and runs it in tmux beside the program, each tick of the program
 * measured against one of these. */
#include <poll.h>
#include <unistd.h>

int main(void)
{
    /* A cursor move and a few characters, as a tick's update is. */
    static const char update[16] = "\033[5;33H0h:00m  ";
    struct pollfd terminal = {STDIN_FILENO, POLLIN, 0};
    for (;;) {
        if (poll(&terminal, 1, 1000) < 0)
            return 1;
        if (poll(&terminal, 1, 0) > 0 && (terminal.revents & (POLLHUP | POLLERR)))
            return 0;
        if (write(STDOUT_FILENO, update, sizeof update) != (ssize_t)sizeof update)
            return 1;
    }
}
