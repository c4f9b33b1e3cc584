#include <gtest/gtest.h>

#include "pellix/chipcard/chip_connection.h"
#include "pellix/chipcard/scard_context.h"
#include "pellix/chipcard/scard_exceptions.h"
#include "pellix/chipcard/testing/bench_fixture.h"

namespace Ostrel::Chipcard::SCard {
namespace {

using pellix_testing::Hex;

ChipStatus WithAtr(const char* atr) {
  ChipStatus status;
  status.atr = Hex(atr);
  return status;
}

TEST(CardKind, StorageCardAtrOfPcscPart3) {
  struct Case {
    const char* shows;
    const char* atr;
    CardKind kind;
  };
  const Case cases[] = {
      {"storage card, 20 bytes", "3B8F8001804F0CA000000306030001000000006A", CardKind::StorageCard},
      {"storage-card header in exactly 12 bytes", "3B8F 8001804F 0C A000000306 0300", CardKind::StorageCard},
      {"11 bytes", "3B8F8001804F0CA0000003", CardKind::Other},
      {"e-passport chip (ISO 14443-4)", "3B951381018073FF01000B", CardKind::Other},
      {"another provider", "3B8F8001804F0CA000000307030001000000006A", CardKind::Other},
      {"empty", "", CardKind::Other},
  };
  for (const Case& c : cases) EXPECT_EQ(detectCardKind(WithAtr(c.atr)), c.kind) << c.shows;
}

TEST(ChipConnection, ValuesOutsideTheTablesFailBeforePcscLite) {
  for (auto make : {+[] { ChipConnection(0, "no reader", ShareMode::Exclusive, static_cast<Disposition>(7)); },
                    +[] { ChipConnection(0, "no reader", static_cast<ShareMode>(9), Disposition::Leave); }}) {
    try {
      make();
      ADD_FAILURE() << "constructed";
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "map::at");
    }
  }
}

class Transport : public pellix_testing::ChipBenchTest {};

TEST_F(Transport, ReaderWithoutCardGivesAnUnconnectedConnection) {
  Context context(true);
  auto connection = connect(context, pellix_testing::ChipBench::kReader, ShareMode::Exclusive, Disposition::Leave);
  EXPECT_FALSE(connection->isConnected());
  EXPECT_EQ(connection->cardHandle(), 0);
  ChipStatus status;
  try {
    SCard::status(*connection, status);
    FAIL() << "status of no card";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Broken connection");
  }
}

TEST_F(Transport, ExchangesBytesWithTheCard) {
  Insert(pellix_testing::StorageCard{});
  Context context(true);
  auto connection = connect(context, pellix_testing::ChipBench::kReader, ShareMode::Exclusive, Disposition::Leave);
  ASSERT_TRUE(connection->isConnected());
  connection->setReceiveBufferSize(65538);
  std::vector<std::uint8_t> answer;
  connection->transmit(Hex("FFCA000000"), answer);
  EXPECT_EQ(pellix_testing::ToHex(answer), "04A23B1C9000");
  // A receive buffer too small for the answer: pcsc-lite refuses.
  connection->setReceiveBufferSize(3);
  try {
    connection->transmit(Hex("FFCA000000"), answer);
    FAIL() << "fitted";
  } catch (const SCardFunctionNotOk& e) {
    EXPECT_STREQ(e.what(), "SCardTransmit");
    EXPECT_NE(e.result(), 0);
  }
}

TEST_F(Transport, ExclusiveConnectionKeepsOthersOut) {
  Insert(pellix_testing::StorageCard{});
  Context context(true);
  auto first = connect(context, pellix_testing::ChipBench::kReader, ShareMode::Exclusive, Disposition::Leave);
  ASSERT_TRUE(first->isConnected());
  try {
    connect(context, pellix_testing::ChipBench::kReader, ShareMode::Shared, Disposition::Leave);
    FAIL() << "shared an exclusive card";
  } catch (const SCardFunctionNotOk& e) {
    EXPECT_STREQ(e.what(), "SCardConnect");
    EXPECT_EQ(e.result(), static_cast<std::int64_t>(static_cast<LONG>(SCARD_E_SHARING_VIOLATION)));
  }
}

TEST_F(Transport, FailedContextIsReportedByItsUses) {
  bench_->StopPcscd();
  Context context(true);
  EXPECT_NE(context.establishResult(), 0);
  std::vector<std::string> names;
  try {
    listReaders(context, names);
    FAIL() << "listed";
  } catch (const SCardFunctionNotOk& e) {
    EXPECT_STREQ(e.what(), "SCardEstablishContext");
    EXPECT_EQ(e.result(), context.establishResult());
  }
  EXPECT_THROW(connect(context, "Virtual PCD 00 00", ShareMode::Exclusive, Disposition::Leave),
               SCardFunctionNotOk);
}

}  // namespace
}  // namespace Ostrel::Chipcard::SCard
