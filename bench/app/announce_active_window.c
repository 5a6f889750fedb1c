/* Names the top-level window of a process as the active window on the X root
 * window, as a window manager would (the benchmark's virtual X server has none).
 *
 *   announce_active_window <pid>      exit status 0 once announced, 1 when no window yet
 */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>

static xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, (uint16_t)strlen(name), name), NULL);
    const xcb_atom_t result = reply != NULL ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return result;
}

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const uint32_t pid = (uint32_t)strtoul(argv[1], NULL, 10);
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(NULL, &screen);
    if (xcb_connection_has_error(connection))
        return 2;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int index = 0; index < screen; ++index)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t pidAtom = atom(connection, "_NET_WM_PID");

    xcb_window_t found = 0;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), NULL);
    if (tree != NULL) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int index = 0; found == 0 && index < xcb_query_tree_children_length(tree); ++index) {
            xcb_get_property_reply_t* property = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, children[index], pidAtom, XCB_ATOM_CARDINAL, 0, 1),
                NULL);
            if (property != NULL && xcb_get_property_value_length(property) == 4 &&
                *(uint32_t*)xcb_get_property_value(property) == pid)
                found = children[index];
            free(property);
        }
        free(tree);
    }
    if (found != 0) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, root, atom(connection, "_NET_ACTIVE_WINDOW"),
                            XCB_ATOM_WINDOW, 32, 1, &found);
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), NULL));
    }
    xcb_disconnect(connection);
    return found != 0 ? 0 : 1;
}
