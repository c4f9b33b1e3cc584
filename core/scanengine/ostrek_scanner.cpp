#include "core/scanengine/ostrek_scanner.h"

#include <cryptopp/sha.h>
#include <glog/logging.h>

#include <exception>
#include <optional>
#include <stdexcept>

#include "common/exceptions.h"
#include "common/image.h"
#include "core/scanengine/scan_result_impl.h"
#include "pellix/chipcard/scanner_chip_reading.h"

namespace qz::scan {
namespace {

struct ScanLight {
  int bit;
  const char* option;
  const char* image_key;
};
constexpr ScanLight kScanLights[] = {
    {1, "enable_vis", "vis"},
    {2, "enable_ir", "ir"},
    {4, "enable_uv", "uv"},
};

// The section of the device's model, else the "default" one.
const ParamsMetaInfo& ChooseSection(const ParamsMetaMap& meta, const std::string& device_name,
                                    const std::string& section) {
  for (const char* model : {"M-ALPHA", "M-GAMMA"}) {
    if (device_name.find(model) == std::string::npos) continue;
    const auto found = meta.find(std::string("ostrek::") + model + "::" + section);
    if (found != meta.end()) return found->second;
  }
  const auto fallback = meta.find("ostrek::default::" + section);
  if (fallback == meta.end()) {
    throw common::InternalException(("Ostrek scanner \"" + device_name + "\" is not supported").c_str());
  }
  return fallback->second;
}

}  // namespace

std::string ScannerId(const std::map<std::string, std::string>& info) {
  std::string text;
  for (const auto& [key, value] : info) text += value;
  CryptoPP::SHA1 sha1;
  CryptoPP::byte digest[CryptoPP::SHA1::DIGESTSIZE];
  sha1.CalculateDigest(digest, reinterpret_cast<const CryptoPP::byte*>(text.data()), text.size());
  static const char kHex[] = "0123456789ABCDEF";
  std::string id;
  for (CryptoPP::byte b : digest) {
    id += kHex[b >> 4];
    id += kHex[b & 0xF];
  }
  return id;
}

OstrekScanner::OstrekScanner(std::shared_ptr<Ostrel::Device::ScannerInterface> device, const ParamsMetaMap& meta)
    : controller_(std::make_unique<OstrekScanController>(std::move(device))) {
  const std::string name = controller_->GetDevice()->name();
  const size_t blank = name.find(' ');
  if (blank == std::string::npos) throw std::out_of_range("scanner device name without a blank: " + name);
  info_["serial_number"] = name.substr(blank + 1);
  const ParamsImpl info_defaults(&ChooseSection(meta, name, "info"));
  for (const auto& [key, value] : info_defaults.values()) info_[key] = value;
  info_["brand"] = "ostrek";
  info_["model"] = name.substr(0, blank);
  info_["id"] = ScannerId(info_);
  options_ = ParamsImpl(&ChooseSection(meta, name, "options"));
  params_ = ParamsImpl(&ChooseSection(meta, name, "params"));
}

OstrekScanner::~OstrekScanner() = default;

ScannerInfo OstrekScanner::GetInfo() const { return ScannerInfo(info_); }
Params OstrekScanner::GetOptions() const { return Params(options_); }
Params OstrekScanner::GetParams() const { return Params(params_); }

void OstrekScanner::SetOptions(const Params& options) {
  ParamsImpl changed = options_;
  for (const auto& [key, value] : options.GetImpl().values()) changed.Set(key.c_str(), value.c_str());
  options_ = std::move(changed);
}

ScanResult OstrekScanner::Scan() { return Scan(Params(options_)); }

ScanResult OstrekScanner::Scan(const Params& options) {
  ScanResultImpl result;
  int mask = 0;
  for (const ScanLight& light : kScanLights) {
    if (options.Has(light.option) && ParseBoolOption(options.Get(light.option))) mask |= light.bit;
  }

  auto stop_quietly = [this] {
    try {
      controller_->Stop();
    } catch (...) {
    }
  };
  try {
    controller_->Scan(mask);
    controller_->Stop();
  } catch (const std::runtime_error& e) {
    stop_quietly();
    result.error = e.what();
    return ScanResult(result);
  } catch (const common::BaseException& e) {
    // The device's own text ("Error occured during scanning: ...") tells the
    // caller more than a generic one.
    stop_quietly();
    result.error = e.what();
    return ScanResult(result);
  } catch (...) {
    stop_quietly();
    result.error = "Unknown exception occurred during scanning";
    return ScanResult(result);
  }

  for (const ScanLight& light : kScanLights) {
    if ((mask & light.bit) == 0) continue;
    try {
      if (!controller_->IsUpdated(light.bit)) {
        // What the device said about the missing light, when it said
        // anything.
        result.error = controller_->GetScanErrorText();
        return ScanResult(result);
      }
      // The controller's image is this scan's alone: it is handed over, not
      // copied.
      (*result.images)[light.image_key] = std::shared_ptr<common::Image>(controller_->TakeImage(light.bit));
    } catch (const common::BaseException& e) {
      LOG(ERROR) << "Exception is: " << e.what();
      result.error = "Unknown exception occurred while forming response";
      return ScanResult(result);
    }
  }
  result.status = 0;
  return ScanResult(result);
}

RFIDResult OstrekScanner::ReadRFID(const Params& params) {
  std::optional<std::string> key;
  if (params.Has("rfid_key")) key = params.Get("rfid_key");
  RFIDResultImpl result;
  ReadRFIDWithKey(key, result);
  return RFIDResult(result);
}

}  // namespace qz::scan
