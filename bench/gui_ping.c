/* How long a program's GUI thread keeps its windows' pings waiting, seen from outside.
 *
 *   gui_ping PID
 *
 * Sends the window manager's ping (_NET_WM_PING) to a top-level window of the process (its
 * _NET_WM_PID) again and again, the next one 2 ms after the last is answered, and prints one line
 * per answer: "<sent> <answered>" in seconds since the epoch. The toolkit answers from its GUI
 * thread's event loop, so the time between two answers is the longest stretch the thread was busy
 * then. When the window goes (a dialog closed), the next window of the process is pinged; while
 * the process has none, nothing is printed; a window not answered for 2 s is given up for the next
 * one found. Runs until SIGTERM.
 * Build: cc -O2 -o gui_ping gui_ping.c -lX11
 */
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static volatile sig_atomic_t stop_now = 0;
static int window_gone = 0;

/* A top-level window of the process, or 0. */
static Window find_window(Display *d, Window root, Atom pid_atom, unsigned long pid)
{
    Window r, parent, *children = NULL, found = 0;
    unsigned int n = 0;
    if (!XQueryTree(d, root, &r, &parent, &children, &n))
        return 0;
    for (unsigned int i = 0; i < n && !found; ++i) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char *data = NULL;
        if (XGetWindowProperty(d, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) == Success &&
            data && items == 1 && format == 32 && *(unsigned long *)data == pid)
            found = children[i];
        if (data)
            XFree(data);
    }
    if (children)
        XFree(children);
    return found;
}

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
        fprintf(stderr, "usage: gui_ping PID\n");
        return 2;
    }
    const unsigned long pid = strtoul(argv[1], NULL, 0);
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
    Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
    /* The answer goes to the root window (structure notify), and so do windows' destructions. */
    XSelectInput(d, root, StructureNotifyMask | SubstructureNotifyMask);
    XSync(d, False);
    setvbuf(stdout, NULL, _IOLBF, 0);

    unsigned long serial = 1;
    Window target = 0;
    while (!stop_now) {
        if (!target || window_gone) {
            window_gone = 0;
            XSync(d, False);
            target = find_window(d, root, pid_atom, pid);
            XSync(d, False);
            if (!target || window_gone) {
                target = 0;
                struct timespec pause = {0, 1000000};
                nanosleep(&pause, NULL);
                continue;
            }
        }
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
            /* A window the process never answers for (not one of its toolkit's) is left after 2 s. */
            if (now() - sent > 2.0) {
                target = 0;
                break;
            }
            struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
            poll(&p, 1, 100);
        }
        ++serial;
        if (answered) {
            printf("%.6f %.6f\n", sent, now());
            struct timespec pause = {0, 2000000};
            nanosleep(&pause, NULL);
        }
    }
    XCloseDisplay(d);
    return 0;
}
