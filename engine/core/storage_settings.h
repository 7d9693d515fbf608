// Public endpoints of the Azure storage service that the bulk loader talks
// to: the LIBNAME defaults of BL_DNSSUFFIX, BL_RESOURCE and BL_SCOPE.
#pragma once
#include <string_view>

inline constexpr char AZURE_DFS_DOMAIN[] = "dfs.core.windows.net";
inline constexpr char AZURE_STORAGE_RESOURCE[] = "https://storage.azure.com";
inline constexpr char AZURE_STORAGE_SCOPE[] = "https://storage.azure.com/.default";

static_assert(std::string_view(AZURE_STORAGE_SCOPE).starts_with(AZURE_STORAGE_RESOURCE) &&
                  std::string_view(AZURE_STORAGE_SCOPE).substr(sizeof AZURE_STORAGE_RESOURCE - 1) == "/.default",
              "the scope is the resource URL followed by /.default");
