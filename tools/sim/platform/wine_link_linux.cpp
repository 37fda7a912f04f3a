// The Wine COM link on Linux: a symbolic link in the prefix's dosdevices folder.
#include <cstdlib>
#include <filesystem>

#include "tools/sim/wine_link.h"

namespace zorfr::sim {
namespace fs = std::filesystem;

namespace {

// symlink_status looks at the link itself while exists follows it, so a link whose target is gone
// gives true, and a plain file or a missing path gives false.
bool LinksToNothing(const fs::path& link) {
    std::error_code error;
    return fs::is_symlink(fs::symlink_status(link, error)) && !fs::exists(link, error);
}

// read_symlink fails when the name is not a symbolic link. Then there is no target to show and the
// text ends in "exists".
std::string Taken(int number, const fs::path& link) {
    std::error_code error;
    const fs::path target = fs::read_symlink(link, error);
    return "COM" + std::to_string(number) + " is taken: " + link.string() +
           (error ? " exists" : " links to " + target.string());
}

// $WINEPREFIX, else ~/.wine.
fs::path WinePrefix() {
    // A variable that is set but empty counts as unset.
    const char* prefix = std::getenv("WINEPREFIX");
    if (prefix != nullptr && *prefix != '\0') {
        return prefix;
    }
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr ? home : "") / ".wine";
}

}  // namespace

// The checks run before anything is changed, and the object is built only once the link is made.
// The destructor therefore never runs for a number that Make could not take.
Result<std::unique_ptr<WineComLink>> WineComLink::Make(int number, const std::string& target) {
    const fs::path prefix = WinePrefix();
    const fs::path devices = prefix / "dosdevices";
    std::error_code error;
    if (!fs::is_directory(devices, error)) {
        return Failure{"--wine-com: no Wine prefix at " + prefix.string() +
                       " (no dosdevices folder; set WINEPREFIX)"};
    }
    const fs::path link = devices / ("com" + std::to_string(number));
    // A dangling link would still make create_symlink fail with file_exists, so it is cleared
    // first. A link whose target exists stays and is reported as taken. If the removal fails, the
    // link is still there and the next step reports it.
    if (LinksToNothing(link)) {
        fs::remove(link, error);
    }
    // Made in one step, so two simulators cannot both take the number.
    fs::create_symlink(target, link, error);
    if (error) {
        return Failure{"--wine-com: " + (error == std::errc::file_exists
                                             ? Taken(number, link)
                                             : "cannot link " + link.string() + ": " + error.message())};
    }
    return std::unique_ptr<WineComLink>(new WineComLink(number, prefix.string(), link.string(), target));
}

WineComLink::WineComLink(int number, std::string prefix, std::string link, std::string target)
    : number_(number), prefix_(std::move(prefix)), link_(std::move(link)), target_(std::move(target)) {}

// Only while it is still ours: someone may have pointed the port elsewhere meanwhile.
WineComLink::~WineComLink() {
    std::error_code error;
    // The read has to come before the test of `error`, which it fills in. The target is compared
    // as text, exactly as Make wrote it.
    if (fs::read_symlink(link_, error) == fs::path(target_) && !error) {
        fs::remove(link_, error);
    }
}

std::string WineComLink::Describe() const {
    return "COM" + std::to_string(number_) + " of " + prefix_;
}

}  // namespace zorfr::sim
