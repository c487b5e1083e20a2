// The claims file's access to the file system, apart from its parser.
#include "classify/claims.h"
#include "classify/input_file.h"

Status load_claims(const char* path, std::vector<Claim>* claims) {
  std::string bytes;
  const Status status = read_input_file(path, &bytes);
  if (status.failed) return status;
  return parse_claims(path, bytes, claims);
}
