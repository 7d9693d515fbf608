// Message objects of the toolkit and its status service.
#pragma once
#include "host/host_message_object.h"

namespace standin::detail {

host_message_object* message_object_new(const message_object_params* params, const char* name);
host_status_service* status_service_object();
int64_t message_objects_live();
void message_objects_stop();

}  // namespace standin::detail
