/*
 * Decodes the named arguments of one fetch in field order: three texts and one list of text pairs.
 */
#include "databento/command_args.h"

namespace vm {

Result<DatabentoFetchArgs> decode_databento_fetch(const ArgReader& r) {
  DatabentoFetchArgs a;
  VM_TAKE(a.method, r.text("method"));
  VM_TAKE(a.path, r.text("path"));
  VM_TAKE(a.params, r.text_pairs("params"));
  VM_TAKE(a.key, r.text("key"));
  return a;
}

}  // namespace vm
