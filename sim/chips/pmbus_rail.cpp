/*
 * Declares the registers of a regulator or monitor and gives each page its VOUT_MODE; readings are
 * filled in later through the setters.
 */
#include "sim/chips/pmbus_rail.h"

namespace tavik::sim {

PmbusRail::PmbusRail(int pages, uint8_t vout_mode) {
    set_pages(pages);
    add_register(kVoutMode, Kind::byte, read_only | paged);
    for (uint8_t cmd : {kReadVin, kReadVout, kReadIout, kReadTemp, kReadPin})
        add_register(cmd, Kind::word, read_only | paged);
    // Registered without the paged flag, unlike the READ_* words above.
    for (uint8_t cmd : {kLm5066Vaux, kLm5066Iin, kLm5066Pin})
        add_register(cmd, Kind::word, read_only);
    add_register(kMfrModel, Kind::block, read_only);
    add_register(kMfrRevision, Kind::block, read_only);
    for (int p = 0; p < pages; ++p)
        set(kVoutMode, vout_mode, p);
}

}  // namespace tavik::sim
