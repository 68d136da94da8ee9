// The host page's calls as compiled for the browser, run under Node with the page
// objects of host_page_check_pages.js on globalThis.window. Exits with 0 when every check holds.
#include <emscripten.h>

#include <cstdio>
#include <optional>
#include <string>

#include "media/web/host_page.hpp"

namespace {

int failures = 0;

void check(bool holds, const char* what, int line) {
    if (holds) return;
    std::printf("host_page_check.cpp:%d: failed: %s\n", line, what);
    ++failures;
}
#define CHECK(...) check((__VA_ARGS__), #__VA_ARGS__, __LINE__)

bool consumes(const std::optional<std::string>& expected) { return media::host_page_consume_action() == expected; }

// Every operation, called on whatever the page holds now, returns normally.
void call_everything() {
    media::host_page_focus_canvas();
    media::host_page_set_state("{}");
    media::host_page_consume_action();
}

}  // namespace

int main() {
    // Node has no window at all: reading it fails, which means no page.
    CHECK(!media::host_page_present());
    CHECK(consumes(std::nullopt));
    call_everything();

    EM_ASM({ hostPages.emptyWindow(); });
    CHECK(!media::host_page_present());
    EM_ASM({ hostPages.nullObject(); });
    CHECK(!media::host_page_present());
    call_everything();
    EM_ASM({ hostPages.throwingLookup(); });
    CHECK(!media::host_page_present());
    call_everything();

    EM_ASM({ hostPages.recording(); });
    CHECK(media::host_page_present());
    for (int i = 0; i < 5; ++i) CHECK(consumes(std::nullopt));  // null, undefined, "", false, 0
    CHECK(consumes("menu"));
    CHECK(consumes("7"));
    CHECK(consumes("true"));
    CHECK(consumes("다음 단계"));
    CHECK(consumes("obj"));
    CHECK(consumes(std::nullopt));  // String() itself failed
    CHECK(consumes(std::string(300, 'x') + "끝"));
    media::host_page_set_state(R"({"toastText": "\ub2e8\uacc4 1"})");
    media::host_page_focus_canvas();
    CHECK(EM_ASM_INT({ return hostPages.recordedAsExpected(); }));

    // A page that replaces its object is served by the new one at the next call.
    EM_ASM({ hostPages.replaced(); });
    CHECK(consumes("start"));
    media::host_page_focus_canvas();
    CHECK(EM_ASM_INT({ return hostPages.lastCall() === "focus again"; }));

    // Operations that throw, or are missing altogether, count as nothing.
    EM_ASM({ hostPages.throwing(); });
    CHECK(media::host_page_present());
    CHECK(consumes(std::nullopt));
    call_everything();
    EM_ASM({ hostPages.bare(); });
    CHECK(media::host_page_present());
    CHECK(consumes(std::nullopt));
    call_everything();

    std::printf(failures == 0 ? "host page: all checks hold\n" : "host page: %d checks failed\n", failures);
    return failures == 0 ? 0 : 1;
}
