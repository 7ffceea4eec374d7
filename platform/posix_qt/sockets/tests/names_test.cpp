/*
 * Checks the service, protocol and host look-ups, the parsing of address text and the byte-order
 * functions. The table-driven tests take their inputs and expected values from case structs, where
 * port 0, number -1 or INADDR_NONE means that no result is expected. The last test runs the three
 * look-ups on eight threads at once. It checks the contents of the records and then that their
 * addresses differ from thread to thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "winsock2.h"

namespace {

struct ServiceCase {
  const char* name;
  const char* proto;
  int port;  // host order; 0: none
};
// Found by gtest through the argument's type to print a case. A null proto is replaced because
// streaming a null char pointer is undefined.
void PrintTo(const ServiceCase& c, std::ostream* os) {
  *os << c.name << "_" << (c.proto ? c.proto : "any");
}

class ServiceLookUp : public testing::TestWithParam<ServiceCase> {};

TEST_P(ServiceLookUp, GivesThePortInNetworkOrderOrNone) {
  const ServiceCase& c = GetParam();
  servent* se = getservbyname(c.name, c.proto);
  if (c.port == 0) {
    EXPECT_EQ(se, nullptr);
    return;
  }
  // ASSERT rather than EXPECT, since the lines below dereference se.
  ASSERT_NE(se, nullptr) << "/etc/services comes with Debian's netbase";
  EXPECT_EQ(se->s_port, static_cast<short>(htons(static_cast<WORD>(c.port))));
  EXPECT_STREQ(se->s_name, c.name);
  // With a null proto an entry of any protocol may match, so s_proto is left unchecked.
  if (c.proto) {
    EXPECT_STREQ(se->s_proto, c.proto);
  }
  ASSERT_NE(se->s_aliases, nullptr);
}

// The name "7777" must find nothing: digits are looked up as a name, not taken as a port.
INSTANTIATE_TEST_SUITE_P(Sockets, ServiceLookUp,
                         testing::Values(ServiceCase{"echo", "tcp", 7}, ServiceCase{"echo", "udp", 7},
                                         ServiceCase{"echo", nullptr, 7}, ServiceCase{"http", "tcp", 80},
                                         ServiceCase{"nosuchservice", "tcp", 0},
                                         ServiceCase{"echo", "nosuchproto", 0},
                                         ServiceCase{"7777", "tcp", 0}));

struct ProtocolCase {
  const char* name;
  int number;  // -1: none
};
void PrintTo(const ProtocolCase& c, std::ostream* os) { *os << c.name; }

class ProtocolLookUp : public testing::TestWithParam<ProtocolCase> {};

TEST_P(ProtocolLookUp, GivesTheProtocolNumberOrNone) {
  protoent* pe = getprotobyname(GetParam().name);
  if (GetParam().number < 0) {
    EXPECT_EQ(pe, nullptr);
    return;
  }
  ASSERT_NE(pe, nullptr);
  EXPECT_EQ(pe->p_proto, GetParam().number);
  ASSERT_NE(pe->p_aliases, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sockets, ProtocolLookUp,
                         testing::Values(ProtocolCase{"tcp", 6}, ProtocolCase{"udp", 17},
                                         ProtocolCase{"TCP", 6}, ProtocolCase{"nosuchproto", -1}));

TEST(Sockets, NameServicesGiveNoneForNoName) {
  EXPECT_EQ(gethostbyname(nullptr), nullptr);
  EXPECT_EQ(getservbyname(nullptr, "tcp"), nullptr);
  EXPECT_EQ(getprotobyname(nullptr), nullptr);
}

class HostLookUp : public testing::TestWithParam<const char*> {};

TEST_P(HostLookUp, GivesTheLoopbackAddress) {
  hostent* he = gethostbyname(GetParam());
  ASSERT_NE(he, nullptr);
  EXPECT_EQ(he->h_addrtype, AF_INET);
  // The length must be 4 before four bytes are copied out of the record below.
  ASSERT_EQ(he->h_length, 4);
  ASSERT_NE(he->h_addr_list[0], nullptr);
  DWORD first;
  std::memcpy(&first, he->h_addr, 4);
  EXPECT_EQ(first, inet_addr("127.0.0.1"));
  ASSERT_NE(he->h_aliases, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sockets, HostLookUp, testing::Values("localhost", "127.0.0.1"));

struct AddressCase {
  const char* text;
  DWORD hostOrder;
};
void PrintTo(const AddressCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class InetAddr : public testing::TestWithParam<AddressCase> {};

TEST_P(InetAddr, ParsesTheClassicForms) {
  EXPECT_EQ(inet_addr(GetParam().text), htonl(GetParam().hostOrder)) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Sockets, InetAddr,
    testing::Values(AddressCase{"127.0.0.1", 0x7F000001}, AddressCase{"10.1.2.3", 0x0A010203},
                    AddressCase{"127.1", 0x7F000001}, AddressCase{"0x7f.0.0.1", 0x7F000001},
                    AddressCase{"0177.0.0.1", 0x7F000001}, AddressCase{"0.0.0.0", 0},
                    AddressCase{"255.255.255.255", INADDR_NONE}, AddressCase{"1host", INADDR_NONE},
                    AddressCase{"", INADDR_NONE}, AddressCase{"256.0.0.1", INADDR_NONE},
                    AddressCase{"1.2.3.4.5", INADDR_NONE}, AddressCase{"localhost", INADDR_NONE}));

TEST(Sockets, InetAddrOfNoTextIsNone) { EXPECT_EQ(inet_addr(nullptr), INADDR_NONE); }

TEST(Sockets, ByteOrderSwapsPutTheHighByteFirst) {
  WORD port = htons(0x1234);
  DWORD address = htonl(0x7F000001);
  // Looking at the bytes in memory makes the expected values the same on hosts of either byte
  // order.
  const BYTE* p = reinterpret_cast<const BYTE*>(&port);
  const BYTE* a = reinterpret_cast<const BYTE*>(&address);
  EXPECT_EQ(p[0], 0x12);
  EXPECT_EQ(p[1], 0x34);
  EXPECT_EQ(a[0], 0x7F);
  EXPECT_EQ(a[3], 0x01);
  EXPECT_EQ(ntohs(port), 0x1234);
  EXPECT_EQ(ntohl(address), 0x7F000001u);
}

// Each thread looks up its own names over and over; another thread's call
// must never show in its records, and no two threads share one.
TEST(Sockets, NameRecordsBelongToTheirThread) {
  struct Work {
    const char* service;
    int port;
    const char* host;
    const char* protocol;
    int number;
  };
  // Service, port and host differ in every row, so a record overwritten by another thread shows
  // up. Protocols repeat between rows; for those the comparison of addresses at the end tells
  // threads apart.
  const Work kWork[] = {{"echo", 7, "127.0.0.1", "tcp", 6},   {"http", 80, "127.0.0.2", "udp", 17},
                        {"ssh", 22, "127.0.0.3", "tcp", 6},   {"smtp", 25, "127.0.0.4", "udp", 17},
                        {"ftp", 21, "127.0.0.5", "tcp", 6},   {"telnet", 23, "127.0.0.6", "udp", 17},
                        {"domain", 53, "127.0.0.7", "tcp", 6}, {"https", 443, "127.0.0.8", "udp", 17}};
  std::atomic<int> failures{0};
  std::vector<const void*> records[8];
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop goes on changing it. The rest is captured by
    // reference and must outlive the threads, which the joins ensure.
    threads.emplace_back([&, t] {
      const Work& w = kWork[t];
      for (int i = 0; i < 200; ++i) {
        servent* se = getservbyname(w.service, "tcp");
        hostent* he = gethostbyname(w.host);
        protoent* pe = getprotobyname(w.protocol);
        std::this_thread::yield();  // room for the others to overwrite, were the records shared
        // Both sides must be short. Port 443 is 0x01BB, swapped on a little-endian host to 0xBB01:
        // as a short that is -17663, as a WORD 47873, and the two would compare unequal.
        if (!se || se->s_port != static_cast<short>(htons(static_cast<WORD>(w.port))) ||
            std::strcmp(se->s_name, w.service) != 0)
          ++failures;
        DWORD address = 0;
        if (he) std::memcpy(&address, he->h_addr, 4);
        if (!he || address != inet_addr(w.host)) ++failures;
        if (!pe || pe->p_proto != w.number) ++failures;
        // Each thread writes only its own element, so no lock is needed; the main thread reads
        // them after the joins.
        if (i == 0) records[t] = {se, he, pe};
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, 0);
  std::set<const void*> distinct;
  // The pointers are only compared, never followed, as the threads that owned the records have
  // ended.
  for (auto& r : records) distinct.insert(r.begin(), r.end());
  // Eight threads with three records each make 24 addresses; one address shared by two threads
  // would leave 23.
  EXPECT_EQ(distinct.size(), 24u) << "a record is shared between threads";
}

}  // namespace
