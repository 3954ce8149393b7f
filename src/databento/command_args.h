#pragma once
// Decoded arguments of databento_fetch, fields in decoding order.

#include <string>

#include "core/command_args.h"

namespace vm {

struct DatabentoFetchArgs {
  std::string method, path;
  TextPairs params;
  std::string key;
};

Result<DatabentoFetchArgs> decode_databento_fetch(const ArgReader& r);

}  // namespace vm
