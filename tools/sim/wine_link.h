// A COM port of a Wine prefix that leads to the simulator's pty: the link $WINEPREFIX/dosdevices/comN
// (~/.wine without WINEPREFIX), made when the line opens and removed when the simulator ends. Linux only,
// as the pty it leads to; each platform has its own file.
#pragma once

#include <memory>
#include <string>

#include "tools/sim/words.h"

namespace zorfr::sim {

class WineComLink {
  public:
    // Refused when comN is taken; a link to nothing (left by a simulator that was killed) is replaced.
    static Result<std::unique_ptr<WineComLink>> Make(int number, const std::string& target);
    ~WineComLink();
    WineComLink(const WineComLink&) = delete;
    WineComLink& operator=(const WineComLink&) = delete;

    // "COM5 of /root/.wine"
    std::string Describe() const;

  private:
    WineComLink(int number, std::string prefix, std::string link, std::string target);

    int number_;
    std::string prefix_;
    std::string link_;
    std::string target_;
};

}  // namespace zorfr::sim
