/* The floor of a terminal tick in ncursesw: the program's screen (the phone in
 * its frame at 60x20, as bench/run captures it from the program's own pane)
 * drawn once, then for ever: sleep a second in poll() on the terminal, write
 * the running time and the time left afresh, as a minute tick changes them,
 * and let curses send what changed. bench/run builds it as the program is
 * built (a static PIE, curses inside) and runs it in tmux beside the program,
 * each tick of the program measured against one of these.
 *   curses-tick SCREEN-FILE */
#define _XOPEN_SOURCE_EXTENDED 1
#include <curses.h>
#include <locale.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

enum { kRows = 20, kLineBytes = 512 };

/* Where FIELD's value starts on the screen: the row and the column after it. */
static int find_field(char lines[kRows][kLineBytes], int count, const char* field, int* row, int* column)
{
    for (int r = 0; r < count; ++r) {
        const char* at = strstr(lines[r], field);
        if (at == NULL)
            continue;
        /* Columns, not bytes: the frame's characters take several bytes each. */
        int cells = 0;
        for (const char* c = lines[r]; c < at; ++c)
            cells += ((unsigned char)*c & 0xC0) != 0x80;
        *row = r;
        *column = cells + (int)strlen(field);
        return 1;
    }
    return 0;
}

int main(int argc, char** argv)
{
    static char lines[kRows][kLineBytes];
    if (argc != 2)
        return 2;
    FILE* screen = fopen(argv[1], "r");
    if (screen == NULL)
        return 2;
    int count = 0;
    while (count < kRows && fgets(lines[count], kLineBytes, screen) != NULL) {
        lines[count][strcspn(lines[count], "\n")] = '\0';
        ++count;
    }
    fclose(screen);
    int runningRow = 0, runningColumn = 0, leftRow = 0, leftColumn = 0;
    if (!find_field(lines, count, "time running: ", &runningRow, &runningColumn) ||
        !find_field(lines, count, "time left: ", &leftRow, &leftColumn))
        return 2;

    setlocale(LC_ALL, "");
    initscr();
    cbreak();
    noecho();
    nonl();
    nodelay(stdscr, TRUE);
    /* As the program sets curses up: an update written whole, in one write,
     * and no line hashed for a scroll that never comes. */
    typeahead(-1);
    idlok(stdscr, FALSE);
    curs_set(0);
    /* Curses writes after every cursor move on a screen never left; left
     * once and taken back, it writes each update in one go. */
    endwin();
    refresh();
    for (int r = 0; r < count; ++r)
        mvaddstr(r, 0, lines[r]);
    refresh();

    struct pollfd terminal = {STDIN_FILENO, POLLIN, 0};
    int minutes = 0, left = 32 * 60;
    for (;;) {
        const int ready = poll(&terminal, 1, 1000);
        if (ready < 0)
            break;
        if (ready > 0) {
            if (terminal.revents & (POLLHUP | POLLERR))
                break;
            if (getch() == 27)
                break;
            continue;
        }
        char value[24];
        ++minutes;
        snprintf(value, sizeof value, "%dh:%dm ", minutes / 60, minutes % 60);
        mvaddstr(runningRow, runningColumn, value);
        if (left > 0)
            --left;
        snprintf(value, sizeof value, "%dh:%dm ", left / 60, left % 60);
        mvaddstr(leftRow, leftColumn, value);
        refresh();
    }
    endwin();
    return 0;
}
