// ResolveEndpoint on any host and port texts, with the host look-up answered
// here: the link wraps gethostbyname (winsock2.h's, with C++ linkage: the
// wrapped symbol is its mangled name), so nothing reaches a name server. Each
// name gets a record whose shape (address length, missing lists) comes from
// the input as well, as a misbehaving resolver could give it. ResolveEndpoint
// must return 0 or 1, never read or write outside what it is given, and
// leave an address the platform can use: family AF_INET, sin_zero all 0.
//
// The input: one byte of record shape, then the host text, a 0 byte, and the
// port text (a missing part stands for a null text).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "endpoint.h"

extern "C" hostent* __real__Z13gethostbynamePKc(const char* name);

namespace {

std::uint8_t g_shape = 0;

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

// What the wrapped look-up answers: "localhost" from the system (the hosts
// file, as the tests rely on), any other name a record of the input's shape
// or none.
extern "C" hostent* __wrap__Z13gethostbynamePKc(const char* name) {
  Check(name != nullptr);
  if (std::strcmp(name, "localhost") == 0) return __real__Z13gethostbynamePKc(name);
  static char address[16] = {10, 1, 2, 3, 10, 1, 2, 4, 1, 2, 3, 4, 5, 6, 7, 8};
  static char* addresses[2] = {address, nullptr};
  static char* noAddresses[1] = {nullptr};
  static char* aliases[1] = {nullptr};
  static char hostName[] = "fuzz.invalid";
  static hostent record;
  switch (g_shape % 4) {
    case 0:
      return nullptr;  // not found
    case 1:
      record.h_addr_list = addresses;
      break;
    case 2:
      record.h_addr_list = noAddresses;
      break;
    default:
      record.h_addr_list = nullptr;
      break;
  }
  record.h_name = hostName;
  record.h_aliases = aliases;
  record.h_addrtype = AF_INET;
  // Lengths from -8 to 23: short, long and negative records.
  record.h_length = static_cast<short>(static_cast<int>(g_shape >> 2) - 8);
  if (record.h_length > 16) record.h_length = 16;  // the buffer above holds 16
  return &record;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  g_shape = data[0];
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t zero = rest.find('\0');
  // Both texts in buffers of their exact size, so a read past the end of
  // either is seen.
  std::string host = rest.substr(0, zero);
  bool hasPort = zero != std::string::npos;
  std::string port = hasPort ? rest.substr(zero + 1) : std::string();
  if (port.find('\0') != std::string::npos) port.resize(port.find('\0'));
  bool hasHost = !(g_shape & 0x80) || !host.empty();
  char* hostText = hasHost ? static_cast<char*>(std::malloc(host.size() + 1)) : nullptr;
  if (hostText) std::memcpy(hostText, host.c_str(), host.size() + 1);
  char* portText = hasPort ? static_cast<char*>(std::malloc(port.size() + 1)) : nullptr;
  if (portText) std::memcpy(portText, port.c_str(), port.size() + 1);

  sockaddr_in address;
  std::memset(&address, 0xAB, sizeof address);
  int result = ResolveEndpoint(hostText, portText, "tcp", address);
  Check(result == 0 || result == 1);
  Check(address.sin_family == AF_INET);
  if (result == 0) {
    const char zeros[8] = {};
    Check(std::memcmp(address.sin_zero, zeros, sizeof zeros) == 0);
    if (!portText) Check(address.sin_port == 0);
    if (!hostText) Check(address.sin_addr.s_addr == 0);
    // A dotted address is taken as it stands.
    if (hostText && hostText[0] >= '0' && hostText[0] <= '9') {
      Check(address.sin_addr.s_addr == inet_addr(hostText));
    }
  }
  std::free(hostText);
  std::free(portText);
  return 0;
}
