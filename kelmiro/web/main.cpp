// The browser program's entry: the browser loop of web_entry.
#include "web/web_entry.hpp"

int main() {
    kelmiro::start_web();
    return 0;
}
