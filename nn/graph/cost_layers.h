#pragma once
// The training losses: layers whose "type" begins with "cost.". They read and
// write their parameters and compute their output shapes; at inference they
// do nothing (their step answers -3). Of their training steps only
// "cost.simple" computes (the five-channel detection loss).
//
//   "cost.logreg"         LogregCostLayer       "cost.smlg"      SMCECostLayer
//   "cost.dif_lp"         DifLpCostLayer        "cost.triplet"   TripletCostLayer
//   "cost.to_ideals"      ToIdealsCostLayer     "cost.yolo"      YoloCostLayer
//   "cost.binary_logreg"  BCECostLayer          "cost.simple"    SimpleCostLayer
//   "cost.txtdet"         TxtDetCostLayer       "cost.ctc"       CTCCostLayer
// Recognised losses this system does not have ("cost.miou", "cost.sum2",
// "cost.pair", "cost.triplet_ex", "cost.corr", "cost.contrastive",
// "cost.pairexp", "cost.sgmdet", "cost.txtdet_patches", "cost.obj_detector",
// "cost.point_detector", "cost.ctc_max", "cost.f_measure") fail at
// "makeCostLayer"; any other "cost." type is std::runtime_error "Unknown cost
// layer type <type>". The three "pow_param" losses (logreg, dif_lp,
// to_ideals) need an integer power within 0.01 (failing at the class's name).

#include <memory>
#include <string>

#include "nn/graph/abstract_cost_layer.h"

namespace nnalgebra {

std::unique_ptr<AbstractLayer> makeCostLayer(VazidaDivudad2* network, const qz::yajl::Node& description,
                                             const std::string& name);

void RegisterCostLayers();

}  // namespace nnalgebra
