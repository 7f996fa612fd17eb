/*
 * Opens a system, holds it as one mi_handle and closes it again. mi_open opens the bus streams and
 * calls mi_opend, which repeats mi_opend_int on failure; that fills a handle, has mi_create_db
 * build the tree and, for an open with modules, has mi_update_system_info take the system type and
 * the chassis FRU from it. The streams pass to the handle only when an open succeeds; mi_close
 * closes them if the handle owns them, and mi_closed releases the rest.
 */
#include "api/mi_handle.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "access/bus/com.h"
#include "access/bus/id_maps.h"
#include "access/bus/orvn_i2c.h"
#include "access/fru/fru.h"
#include "common/debug_env.h"
#include "common/enums.h"
#include "common/log.h"
#include "common/names.h"
#include "common/timestamp.h"
#include "tree/st_inventory.h"
#include "tree/st_open.h"
#include "tree/st_records.h"
#include "tree/st_subsystems.h"

namespace {

constexpr int k_open_attempts = 4;

void trace_open_step(int line) {
    if (!tavik_ts_trace_on())
        return;
    char stamp[64];
    format_time_stamp(stamp, sizeof(stamp));
    TAVIK_TRACE_TS("-> %s%s(%d)\n", stamp, "mi_opend", line);
}

// For a handle whose tree is absent or already closed: root and streams are not touched here.
void free_handle(mi_handle* handle) {
    fru_free_fields(&handle->sys_fru);
    delete handle;
}

}  // namespace

tavik_status mi_open(mi_handle** out, int32_t system_type, const char* main_path, const char* second_path,
                     int32_t flags, char** ignore_modules, int32_t ignore_count, uint64_t open_arg) {
    CHECK_PARAM(out);
    CHECK_PARAM(main_path);
    TAVIK_LOG_D("dev_name = %s\n", main_path);
    *out = nullptr;
    bus_stream* mfile = bus_stream_open(main_path);
    if (!mfile)
        return TAVIK_ERROR;
    bus_stream* mfile2 = nullptr;
    if (second_path) {
        mfile2 = bus_stream_open(second_path);
        if (!mfile2) {
            bus_stream_close(mfile);
            return TAVIK_ERROR;
        }
    }
    tavik_status rc =
        mi_opend(out, system_type, mfile, mfile2, 1, flags, ignore_modules, ignore_count, open_arg);
    // owns_streams takes effect only through mi_close on a finished handle, so after a failed open
    // the streams are closed here.
    if (rc != TAVIK_OK) {
        bus_stream_close(mfile2);
        bus_stream_close(mfile);
        LOG_CHECK_RC(rc);
    }
    return rc;
}

tavik_status mi_opend(mi_handle** out, int32_t system_type, bus_stream* mfile, bus_stream* mfile2,
                      uint8_t owns_streams, int32_t flags, char** ignore_modules, int32_t ignore_count,
                      uint64_t open_arg) {
    tavik_status rc = TAVIK_OK;
    // Four tries in all, numbered 0 to 3: tries 0 to 2 log a notice on failure, try 3 an error.
    // Any failure status of mi_opend_int is retried, but a bus check that fails before a later try
    // ends the loop with its own status.
    for (int attempt = 0; attempt < k_open_attempts; ++attempt) {
        // A failed dry run has closed its tree and never touched the bus: nothing to probe.
        if (attempt > 0 && !(flags & MI_OPEN_DRY_RUN))
            CHECK_RC(com_check_bus_stuck());
        if (ignore_modules) {
            TAVIK_LOG_E("The ignore modules features is not supported on this version");
            return TAVIK_UNSUPPORTED_FEATURE;
        }
        trace_open_step(__LINE__);
        rc = mi_opend_int(out, system_type, mfile, mfile2, owns_streams, flags, ignore_modules, ignore_count,
                          open_arg);
        trace_open_step(__LINE__);
        if (rc == TAVIK_OK)
            return TAVIK_OK;
        if (attempt < k_open_attempts - 1)
            TAVIK_LOG_N("mi_opend after retry %d failed due to %s - try again\n", attempt, status_name(rc));
        else
            TAVIK_LOG_E("mi_opend retry number %d failed due to %s\n", attempt, status_name(rc));
    }
    return rc;
}

tavik_status mi_opend_int(mi_handle** out, int32_t system_type, bus_stream* mfile, bus_stream* mfile2,
                          uint8_t owns_streams, int32_t flags, char** ignore_modules, int32_t ignore_count,
                          uint64_t open_arg) {
    CHECK_PARAM(out);
    CHECK_PARAM(mfile);
    *out = nullptr;
    read_debug_env();
    mi_handle* handle = new (std::nothrow) mi_handle();
    if (!handle)
        return TAVIK_MEM_ERROR;
    handle->mfile = mfile;
    handle->mfile2 = mfile2;
    handle->owns_streams = owns_streams;
    handle->open_arg = open_arg;
    if ((flags & MI_OPEN_SINGLE_BOARD) || system_type != SYS_UNDEFINED)
        handle->system_type = system_type;
    else
        mi_set_auto_detect(handle);

    tavik_status rc = mi_create_db(handle, flags, ignore_modules, ignore_count);
    if (rc != TAVIK_OK) {
        // Only the handle is released, not the streams: mi_opend hands the same ones to its next
        // try.
        free_handle(handle);
        CHECK_RC(rc);
    }
    // These opens skip the step that asks the tree for its type and reads the chassis FRU, so the
    // type stored earlier is replaced by SYS_UNKNOWN.
    if (flags & (MI_OPEN_SINGLE_BOARD | MI_OPEN_WITHOUT_MODULES)) {
        handle->system_type = SYS_UNKNOWN;
    } else {
        rc = mi_update_system_info(handle);
        if (rc != TAVIK_OK) {
            // The tree is up by now and free_handle does not close it, so it has to be closed
            // first, while handle->root can still be read.
            st_close(handle->root, 0);
            free_handle(handle);
            CHECK_RC(rc);
        }
    }
    *out = handle;
    return TAVIK_OK;
}

tavik_status mi_create_db(mi_handle* handle, int32_t flags, char** ignore_modules, int32_t ignore_count) {
    CHECK_PARAM(handle);
    const bool single_board = flags & MI_OPEN_SINGLE_BOARD;
    const bool no_fru = flags & MI_OPEN_NO_FRU_DETECT;
    // A single board's type is stored as given: board type 65 is a board, not "undefined".
    if (no_fru && !single_board && handle->system_type == SYS_UNDEFINED) {
        TAVIK_LOG_E("It is not possible to detect the system without reading the FRU EEPROM");
        return TAVIK_AUTO_DETECT_FAILED;
    }
    subsystem_slot row{};
    CHECK_RC(mi_fill_system_desc(handle->system_type, &row, single_board));

    subsystem_status status{};
    // The arguments are positional, and two are not the plain flag: the modules argument is the
    // flag negated, and a single board passes SYS_UNKNOWN as the system type because
    // handle->system_type then holds a board type.
    st_init_subsystem_status(&status, 1, 1, 0, 0, 0, 2, (flags & MI_OPEN_HA) != 0,
                             single_board ? int32_t(SYS_UNKNOWN) : handle->system_type, no_fru,
                             !(flags & MI_OPEN_WITHOUT_MODULES), 0, (flags & MI_OPEN_USE_INT) != 0,
                             (flags & MI_OPEN_MASTER_MODE) != 0, 1, (flags & MI_OPEN_DRY_RUN) != 0,
                             (flags & MI_OPEN_GIVEN_SYS_TYPE) != 0, flags);
    status.ignore_list = ignore_modules;
    status.ignore_count = ignore_count;
    // The tree takes the process's ignore-powered setting itself when the root opens.
    return st_open(&handle->root, &row, handle->mfile, handle->mfile2, "", nullptr, status, 0,
                   handle->open_arg, nullptr);
}

tavik_status mi_fill_system_desc(int32_t system_type, subsystem_slot* row, uint8_t single_board) {
    CHECK_PARAM(row);
    row->name = "";
    row->alias = "Chassis";
    row->bus_id = 0;
    row->flags = 0;
    row->is_detachable = 0;
    // In this mode `system_type` already is a board type; otherwise it is a system type that is
    // mapped to its management board, and the status of that mapping is the answer.
    if (single_board) {
        row->subsystem_type = static_cast<uint32_t>(system_type);
        return TAVIK_OK;
    }
    return com_get_mgmt_by_sys_type(static_cast<uint32_t>(system_type), &row->subsystem_type);
}

tavik_status mi_update_system_info(mi_handle* handle) {
    CHECK_PARAM(handle);
    uint32_t type = 0;
    CHECK_RC(st_get_system_type(handle->root, &type));
    handle->system_type = static_cast<int32_t>(type);
    TAVIK_LOG_D("system type = %s\n", sys_type_name(handle->system_type));
    return mi_read_system_fru(handle);
}

tavik_status mi_read_system_fru(mi_handle* handle) {
    CHECK_PARAM(handle);
    // The read's own status is stored in the handle so that later FRU calls can answer with it;
    // the returned status decides whether the open goes on.
    return st_get_system_eeprom(handle->root, &handle->sys_fru, &handle->sys_fru_count,
                                &handle->sys_fru_status);
}

tavik_status mi_set_auto_detect(mi_handle* handle) {
    CHECK_PARAM(handle);
    // Marks the type as still to be detected: mi_create_db refuses it together with
    // MI_OPEN_NO_FRU_DETECT, and mi_update_system_info overwrites it with the type the tree
    // reports.
    handle->system_type = SYS_UNDEFINED;
    return TAVIK_OK;
}

tavik_status auto_detect_sys_type(mi_handle* handle) {
    return mi_set_auto_detect(handle);
}

tavik_status mi_close(mi_handle* handle) {
    CHECK_PARAM(handle);
    // A caller that passed owns_streams 0 to mi_opend still has to close the streams. Either way
    // mi_closed deletes the handle, which must not be used again.
    if (handle->owns_streams) {
        bus_stream_close(handle->mfile2);
        bus_stream_close(handle->mfile);
        handle->mfile2 = nullptr;
        handle->mfile = nullptr;
    }
    return mi_closed(handle);
}

tavik_status mi_closed(mi_handle* handle) {
    CHECK_PARAM(handle);
    fru_free_fields(&handle->sys_fru);
    if (handle->root)
        st_close(handle->root, 0);
    handle->root = nullptr;
    free_bad_modules(handle->bad_modules, handle->num_of_bad_modules);
    delete handle;
    return TAVIK_OK;
}

tavik_status free_bad_modules(mi_bad_module* entries, int32_t count) {
    CHECK_PARAM(entries);
    for (int32_t i = 0; i < count; ++i) {
        // A null name ends the walk, with the answer still TAVIK_OK. Freed names are set to null,
        // so a second call on the same list stops at entry 0 and frees nothing.
        if (!entries[i].name) {
            TAVIK_LOG_E("free_bad_modules(Internal error): The bad module number %d (of %d) is NULL\n", i,
                        count);
            break;
        }
        free(entries[i].name);
        entries[i].name = nullptr;
    }
    return TAVIK_OK;
}

tavik_status find_bad_module(const mi_bad_module* entries, int32_t count, const char* name, int32_t* index) {
    CHECK_PARAM(entries);
    CHECK_PARAM(name);
    CHECK_PARAM(index);
    for (int32_t i = 0; i < count; ++i) {
        // Entries without a name are passed over, the first match wins, and *index is left alone
        // when nothing matches.
        if (entries[i].name && strcmp(entries[i].name, name) == 0) {
            *index = i;
            return TAVIK_OK;
        }
    }
    return TAVIK_NOT_EXIST_SUBSYS;
}

tavik_status mi_get_module_power_state(mi_handle* handle, uint32_t shndl, uint8_t* state) {
    CHECK_PARAM(handle);
    CHECK_PARAM(state);
    subsystem* subsys = nullptr;
    CHECK_RC(st_get_subsystem_by_hndl(handle->root, shndl, &subsys));
    return st_get_module_state(subsys, state);
}

// Needs no open system: it takes a board type, not a handle.
tavik_status mi_check_blade_type(uint32_t subsystem_type) {
    return st_check_blade_type(subsystem_type);
}
