/* How long a program's GUI thread keeps a window's pings waiting, seen from outside.
 *
 *   gui_ping WINDOW-ID
 *
 * Sends the window manager's ping (_NET_WM_PING) to the window again and again, the next one as
 * soon as the last is answered (or 2 ms after), and prints one line per answer:
 * "<sent> <answered>" in seconds since the epoch; an unanswered ping leaves "<sent> -". The toolkit
 * answers from its GUI thread's event loop, so an answer's wait is the longest stretch the thread
 * was busy while it waited. Ends with "gone <time>" when the window is destroyed, or on SIGTERM.
 * Build: cc -O2 -o gui_ping gui_ping.c -lX11
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static volatile sig_atomic_t stop_now = 0;
static int window_gone = 0;

static void on_term(int sig)
{
    (void)sig;
    stop_now = 1;
}

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static int on_error(Display *d, XErrorEvent *e)
{
    (void)d;
    if (e->error_code == BadWindow)
        window_gone = 1;
    return 0;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: gui_ping WINDOW-ID\n");
        return 2;
    }
    Window target = (Window)strtoul(argv[1], NULL, 0);
    Display *d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "gui_ping: no display\n");
        return 1;
    }
    signal(SIGTERM, on_term);
    signal(SIGINT, on_term);
    XSetErrorHandler(on_error);
    Window root = DefaultRootWindow(d);
    Atom protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    Atom ping = XInternAtom(d, "_NET_WM_PING", False);
    /* The answer goes to the root window; the window's destruction comes to us too. */
    XSelectInput(d, root, SubstructureNotifyMask);
    XSelectInput(d, target, StructureNotifyMask);
    XSync(d, False);
    setvbuf(stdout, NULL, _IOLBF, 0);

    unsigned long serial = 1;
    while (!stop_now && !window_gone) {
        XEvent e = {0};
        e.xclient.type = ClientMessage;
        e.xclient.window = target;
        e.xclient.message_type = protocols;
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long)ping;
        e.xclient.data.l[1] = (long)serial;
        e.xclient.data.l[2] = (long)target;
        const double sent = now();
        XSendEvent(d, target, False, NoEventMask, &e);
        XFlush(d);
        int answered = 0;
        while (!answered && !stop_now && !window_gone) {
            while (XPending(d)) {
                XEvent r;
                XNextEvent(d, &r);
                if (r.type == DestroyNotify && r.xdestroywindow.window == target)
                    window_gone = 1;
                else if (r.type == ClientMessage && r.xclient.message_type == protocols &&
                         (Atom)r.xclient.data.l[0] == ping && (unsigned long)r.xclient.data.l[1] == serial)
                    answered = 1;
            }
            if (answered || window_gone)
                break;
            struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
            poll(&p, 1, 100);
        }
        if (answered) {
            printf("%.6f %.6f\n", sent, now());
            ++serial;
            struct timespec pause = {0, 2000000};
            nanosleep(&pause, NULL);
        } else {
            printf("%.6f -\n", sent);
        }
    }
    if (window_gone)
        printf("gone %.6f\n", now());
    XCloseDisplay(d);
    return 0;
}
