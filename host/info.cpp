// Driver information: what device this driver serves, the banner the host shows, and default line settings.
#include "host/info.h"

#include "host/operations.h"
#include "host/version.h"

namespace zorfr {
namespace {

// The banner is code page 437: box-drawing borders and shaded blocks, six rows of 62 characters.
constexpr char TOP[] =
    "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF";
constexpr char TITLE[] =
    "\xB3 \xDB\xDB\xDB\xDB\xDB\xB2\xB2\xB2\xB2\xB2\xB2\xB1\xB1\xB1\xB1\xB1\xB1\xB0\xB0\xB0\xB0\xB0\xB0"
    " Z O R F R "
    "\xB0\xB0\xB0\xB0\xB0\xB0\xB1\xB1\xB1\xB1\xB1\xB1\xB2\xB2\xB2\xB2\xB2\xB2\xDB\xDB\xDB\xDB\xDB  \xB3";
constexpr char INSTALLED[] = "\xB3              Frick RWBII plus driver installed.            \xB3";
constexpr char PROTOCOL[] = "\xB3     RWBII plus, MICROPROCESSOR TELECOMMUNICATIONS Protocol \xB3";
// The version is joined in at compile time, so this row's length varies with it and MakeBanner
// pads it, unlike the fixed rows.
constexpr char ORIGIN[] = " zorfr driver for RWBII plus panels, version " ZORFR_VERSION;
constexpr char BOTTOM[] =
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9";

constexpr unsigned ROW = 62;
constexpr unsigned INNER = ROW - 2;
// MakeBanner copies exactly ROW characters from each of these texts, so a shorter one would be
// read past its end. The 1 taken off is the terminating NUL.
static_assert(sizeof TOP - 1 == ROW && sizeof TITLE - 1 == ROW && sizeof INSTALLED - 1 == ROW);
static_assert(sizeof PROTOCOL - 1 == ROW && sizeof BOTTOM - 1 == ROW);
static_assert(sizeof ORIGIN - 1 <= INNER, "the origin row must fit between the borders");

struct BannerText {
    char text[BANNER_LENGTH + 1];
};

// Moves the caller's position along, so successive calls write one after another. No NUL is added.
constexpr void Append(BannerText& b, unsigned& at, const char* text, unsigned length) {
    for (unsigned i = 0; i < length; ++i) {
        b.text[at++] = text[i];
    }
}

// Builds the whole text at compile time: one leading newline, then six rows of 62 characters with
// a newline each, 1 + 6 * 63 = 379, the value of BANNER_LENGTH. A changed row count or width must
// change that constant too.
constexpr BannerText MakeBanner() {
    BannerText b{};
    unsigned at = 0;
    b.text[at++] = '\n';
    const char* const rows[] = {TOP, TITLE, INSTALLED, PROTOCOL};
    for (const char* row : rows) {
        Append(b, at, row, ROW);
        b.text[at++] = '\n';
    }
    b.text[at++] = '\xB3';
    Append(b, at, ORIGIN, sizeof ORIGIN - 1);
    // Fills the row up to the right border: a 50-character text gets 10 spaces, which makes 60
    // between the borders.
    for (unsigned pad = sizeof ORIGIN - 1; pad < INNER; ++pad) {
        b.text[at++] = ' ';
    }
    b.text[at++] = '\xB3';
    b.text[at++] = '\n';
    Append(b, at, BOTTOM, ROW);
    b.text[at++] = '\n';
    b.text[at] = '\0';
    return b;
}

constexpr BannerText BANNER_TEXT = MakeBanner();
// Proves that the last newline and the NUL landed on the final two places, so the rows and
// BANNER_LENGTH agree.
static_assert(BANNER_TEXT.text[BANNER_LENGTH - 1] == '\n' && BANNER_TEXT.text[BANNER_LENGTH] == '\0');

// The order is baud, data bits, stop bits, parity. The last two are DCB codes, where 0 means one
// stop bit and 2 means even parity.
constexpr LineSettings DEFAULT_LINE = {9600, 8, 0, 2};  // 8 data bits, even parity, one stop bit

}  // namespace

const char DEVICE_TYPE[] = "York-Frick Compressor";

// Fills the host's record from constants and needs no context, so it works before a port is open.
int32_t OpInfo(const DriverRequest* request) {
    DriverInfo* info = static_cast<DriverInfo*>(request->params);
    if (info == nullptr) {
        return RESULT_REJECTED;
    }
    info->host_value_1 = 80;
    info->device_type = DEVICE_TYPE;
    // The host receives pointers to static text, not copies, and must not free them.
    info->banner = BANNER_TEXT.text;
    info->host_value_2 = 36;
    info->host_value_3 = 4;
    info->default_line = DEFAULT_LINE;
    info->host_value_4 = 3;
    return RESULT_OK;
}

}  // namespace zorfr
