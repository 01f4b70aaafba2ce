// Desktop entries of installed applications, which any package or the user can write. An entry
// that parses gives a command for a URL; the URL fills arguments but never adds, removes or
// replaces one, whatever it holds, and the program started is the one the entry names.

#include <string>

#include "Fuzz/FuzzSupport.h"
#include "Vexa/Platform/Linux/DesktopEntry.h"

using namespace vexa;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto text = fuzz::text(data, size);
    DesktopEntry::splitExec(text);
    const auto entry = DesktopEntry::parse(text, "/usr/share/applications/org.example.App.desktop");
    if (!entry) return 0;
    fuzz::check(!entry->exec.empty() && !entry->exec.front().empty(), "an entry names its program");
    const auto plain = entry->command("");
    const auto hostile = entry->command("vexa://settings \"x\" %u $(y) '\n\t;z");
    fuzz::check(plain && hostile, "an entry that parses gives a command");
    fuzz::check(plain->size() == hostile->size(), "a URL never adds or removes arguments");
    fuzz::check(plain->front() == entry->exec.front() && hostile->front() == entry->exec.front(),
                "the program is the entry's own");
    return 0;
}
