// DRAVELLO's host-facing operations.
#include "platform/dravello/engine_interface.h"

#include "platform/dravello/bulk_copy_road.h"
#include "platform/dravello/connections.h"
#include "platform/dravello/option_parser.h"
#include "platform/dravello/read_road.h"
#include "platform/dravello/update_road.h"
#include "platform/dravello/write_road.h"
#include "platform/dravello/threaded_read.h"

constinit const engine_interface_ops dravello_engine_interface = {
    library_options,
    dataset_options,
    release_dataset,
    release_library,
    connect_library,
    disconnect_library,
    open_table,
    next_row,
    close_table,
    pass_through,
    table_exists,
    drop_table,
    rename_table,
    output_open,
    output_close,
    output_row,
    update_open,
    update_row,
    delete_row,
    threaded_read,
    open_catalog,
    keyed_open,
    keyed_seek,
    bulk_copy_open,
    bulk_copy_close,
    output_end,
    road_exists,
    road_drop,
    output_end_counted,
    output_open_made,
};
