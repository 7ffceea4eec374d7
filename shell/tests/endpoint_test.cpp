// Reading the endpoint fields (boxes, defaults, limits) and resolving the
// endpoint texts into an IPv4 socket address.
#include "endpoint.h"

#include <afxtest.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "res/testowner_resource.h"
#include "testowner.h"

namespace {

struct ResolveCase {
  const char* host;
  const char* port;
  int result;
  WORD hostPort;  // expected port in host order, when result is 0
  DWORD hostAddress;  // expected address in host order, when result is 0
};
void PrintTo(const ResolveCase& c, std::ostream* os) {
  *os << (c.host ? c.host : "(null)") << ":" << (c.port ? c.port : "(null)");
}

class ResolveEndpointCase : public ::testing::TestWithParam<ResolveCase> {
 protected:
  // The name services answer only once Winsock has started, as the engines
  // start it before they resolve.
  static void SetUpTestSuite() {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &data), 0);
  }
};

TEST_P(ResolveEndpointCase, GivesTheAddressOrFails) {
  const ResolveCase& c = GetParam();
  sockaddr_in address;
  memset(&address, 0xAB, sizeof(address));
  ASSERT_EQ(ResolveEndpoint(c.host, c.port, "tcp", address), c.result)
      << (c.host ? c.host : "(null)") << ":" << (c.port ? c.port : "(null)");
  if (c.result != 0) return;
  EXPECT_EQ(address.sin_family, AF_INET);
  EXPECT_EQ(ntohs(address.sin_port), c.hostPort);
  EXPECT_EQ(ntohl(address.sin_addr.s_addr), c.hostAddress);
  const char zero[8] = {};
  EXPECT_EQ(memcmp(address.sin_zero, zero, sizeof(zero)), 0);
}

const DWORD Loopback = 0x7F000001;

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveEndpointCase,
    ::testing::Values(
        // Ports: a service name first, else the low 16 bits of atoi, never 0.
        ResolveCase{"127.0.0.1", "echo", 0, 7, Loopback},
        ResolveCase{"127.0.0.1", "80x", 0, 80, Loopback},
        ResolveCase{"127.0.0.1", "abc", 1, 0, 0},
        ResolveCase{"127.0.0.1", "0", 1, 0, 0},
        ResolveCase{"127.0.0.1", "", 1, 0, 0},
        ResolveCase{"127.0.0.1", "65536", 1, 0, 0},
        ResolveCase{"127.0.0.1", "70000", 0, 4464, Loopback},
        ResolveCase{"127.0.0.1", "-1", 0, 65535, Loopback},
        ResolveCase{"127.0.0.1", " 7777", 0, 7777, Loopback},
        // Hosts: a name is looked up, a text that begins with a digit must be
        // a dotted address, and the all-ones address cannot be told from a
        // failure.
        ResolveCase{"localhost", "7777", 0, 7777, Loopback},
        ResolveCase{"1host", "7777", 1, 0, 0},
        ResolveCase{"255.255.255.255", "7777", 1, 0, 0},
        ResolveCase{"10.1.2.3", "7777", 0, 7777, 0x0A010203},
        // Missing texts leave their part 0.
        ResolveCase{"127.0.0.1", nullptr, 0, 0, Loopback},
        ResolveCase{nullptr, "7777", 0, 7777, 0},
        ResolveCase{nullptr, "0", 1, 0, 0}));

const char AddressBox[] = "IP adresa nie je vyplnená.\nPoužije sa 127.0.0.1";
const char PortBox[] = "Port nie je vyplnený.\nPoužije sa 7777";

struct FieldsCase {
  const char* name;
  const char* typedAddress;
  const char* typedPort;
  int portFieldId;      // another identifier: a field the owner does not have
  bool ownerGone;       // the owner's window is destroyed before the read
  std::vector<std::string> boxes;  // in order
  const char* address;  // what the reader gives
  const char* port;
  const char* addressField;  // what the fields show afterwards (owner still there)
  const char* portField;
};
void PrintTo(const FieldsCase& c, std::ostream* os) { *os << c.name; }

// Runs ReadEndpointFields on a worker thread, as the engines do, while the
// test thread serves the dialog and answers the boxes.
class EndpointFields : public ::testing::TestWithParam<FieldsCase> {};

TEST_P(EndpointFields, ReportEmptyFieldsAndFillInTheDefaults) {
  const FieldsCase& c = GetParam();
  CTestOwnerDialog dlg;
  CBoxAnswerer boxes;
  ASSERT_TRUE(dlg.Open());
  dlg.SetField(IDC_TEST_IP, c.typedAddress);
  dlg.SetField(IDC_TEST_PORT, c.typedPort);
  if (c.ownerGone) dlg.DestroyWindow();

  char cIpAddress[ENDPOINT_HOST_TEXT_SIZE];
  char cPort[ENDPOINT_PORT_TEXT_SIZE];
  std::atomic<bool> done{false};
  std::thread reader([&] {
    ReadEndpointFields(&dlg, IDC_TEST_IP, c.portFieldId, cIpAddress, cPort);
    done = true;
  });
  for (const std::string& text : c.boxes) {
    CAnsweredBox box = boxes.Take();
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.caption, "CHYBA");
  }
  EXPECT_TRUE(PumpUntil([&] { return done.load(); }, 10000));
  reader.join();
  EXPECT_EQ(boxes.Untaken(), 0u);
  EXPECT_STREQ(cIpAddress, c.address);
  EXPECT_STREQ(cPort, c.port);
  if (!c.ownerGone) {
    EXPECT_EQ(dlg.Field(IDC_TEST_IP), c.addressField);
    EXPECT_EQ(dlg.Field(IDC_TEST_PORT), c.portField);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EndpointFields,
    ::testing::Values(
        FieldsCase{"BothEmpty", "", "", IDC_TEST_PORT, false, {AddressBox, PortBox},
                   "127.0.0.1", "7777", "127.0.0.1", "7777"},
        FieldsCase{"PortEmpty", "10.0.0.1", "", IDC_TEST_PORT, false, {PortBox},
                   "10.0.0.1", "7777", "10.0.0.1", "7777"},
        FieldsCase{"AddressEmpty", "", "80", IDC_TEST_PORT, false, {AddressBox},
                   "127.0.0.1", "80", "127.0.0.1", "80"},
        // Longer texts are cut to the buffers; the fields keep what was typed.
        FieldsCase{"TooLong", "123.123.123.1234567", "7777777", IDC_TEST_PORT, false, {},
                   "123.123.123.123", "77777", "123.123.123.1234567", "7777777"},
        // A field the owner lacks reads as empty instead of crashing.
        FieldsCase{"PortFieldMissing", "10.0.0.1", "80", 4242, false, {PortBox},
                   "10.0.0.1", "7777", "10.0.0.1", "80"},
        // A window that has gone reads as empty; the boxes still tell the user
        // (with no owner left to hold them) and the defaults are used.
        FieldsCase{"OwnerGone", "10.0.0.1", "80", IDC_TEST_PORT, true, {AddressBox, PortBox},
                   "127.0.0.1", "7777", "", ""}),
    [](const ::testing::TestParamInfo<FieldsCase>& info) { return std::string(info.param.name); });

}  // namespace
