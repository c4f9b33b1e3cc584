#pragma once
// Min/max networks of the 3 x 3 and 5 x 5 byte medians. Written by
// make_median_networks.py, which checks every network on all 0-1 inputs;
// do not edit by hand. Ops::Min and Ops::Max take and give V.

namespace {

// out[0..2] = in[0..2] sorted ascending (3 comparators).
template <typename Ops, typename V>
[[gnu::always_inline]] inline void SortColumn3(const V* in, V* out) {
  const V v0 = Ops::Min(in[0], in[1]);
  const V v1 = Ops::Max(in[0], in[1]);
  const V v2 = Ops::Min(v0, in[2]);
  const V v3 = Ops::Max(v0, in[2]);
  const V v4 = Ops::Min(v1, v3);
  const V v5 = Ops::Max(v1, v3);
  out[0] = v2;
  out[1] = v4;
  out[2] = v5;
}

// out[0] = the middle one of the 9 samples in[3 c + r], columns c sorted ascending in r (12 minima and maxima).
template <typename Ops, typename V>
[[gnu::always_inline]] inline void MedianOfSortedColumns3(const V* in, V* out) {
  const V v0 = Ops::Max(in[0], in[3]);
  const V v1 = Ops::Max(v0, in[6]);
  const V v2 = Ops::Min(in[1], in[4]);
  const V v3 = Ops::Max(in[1], in[4]);
  const V v4 = Ops::Max(v2, in[7]);
  const V v5 = Ops::Min(v3, v4);
  const V v6 = Ops::Min(in[2], in[5]);
  const V v7 = Ops::Min(v6, in[8]);
  const V v8 = Ops::Min(v1, v5);
  const V v9 = Ops::Max(v1, v5);
  const V v10 = Ops::Max(v8, v7);
  const V v11 = Ops::Min(v9, v10);
  out[0] = v11;
}

// out[0..4] = in[0..4] sorted ascending (9 comparators).
template <typename Ops, typename V>
[[gnu::always_inline]] inline void SortColumn5(const V* in, V* out) {
  const V v0 = Ops::Min(in[0], in[1]);
  const V v1 = Ops::Max(in[0], in[1]);
  const V v2 = Ops::Min(in[2], in[3]);
  const V v3 = Ops::Max(in[2], in[3]);
  const V v4 = Ops::Min(v0, v2);
  const V v5 = Ops::Max(v0, v2);
  const V v6 = Ops::Min(v1, v3);
  const V v7 = Ops::Max(v1, v3);
  const V v8 = Ops::Min(v6, v5);
  const V v9 = Ops::Max(v6, v5);
  const V v10 = Ops::Min(v4, in[4]);
  const V v11 = Ops::Max(v4, in[4]);
  const V v12 = Ops::Min(v9, v11);
  const V v13 = Ops::Max(v9, v11);
  const V v14 = Ops::Min(v8, v12);
  const V v15 = Ops::Max(v8, v12);
  const V v16 = Ops::Min(v7, v13);
  const V v17 = Ops::Max(v7, v13);
  out[0] = v10;
  out[1] = v14;
  out[2] = v15;
  out[3] = v16;
  out[4] = v17;
}

// out[0] = the middle one of the 25 samples in[5 c + r], columns c sorted ascending in r (100 minima and maxima).
template <typename Ops, typename V>
[[gnu::always_inline]] inline void MedianOfSortedColumns5(const V* in, V* out) {
  const V v0 = Ops::Min(in[0], in[5]);
  const V v1 = Ops::Max(in[0], in[5]);
  const V v2 = Ops::Min(in[10], in[15]);
  const V v3 = Ops::Max(in[10], in[15]);
  const V v4 = Ops::Max(v0, v2);
  const V v5 = Ops::Min(v1, v3);
  const V v6 = Ops::Max(v1, v3);
  const V v7 = Ops::Max(v5, v4);
  const V v8 = Ops::Max(v7, in[20]);
  const V v9 = Ops::Min(v6, v8);
  const V v10 = Ops::Max(v6, v8);
  const V v11 = Ops::Min(in[1], in[6]);
  const V v12 = Ops::Max(in[1], in[6]);
  const V v13 = Ops::Min(in[11], in[16]);
  const V v14 = Ops::Max(in[11], in[16]);
  const V v15 = Ops::Max(v11, v13);
  const V v16 = Ops::Min(v12, v14);
  const V v17 = Ops::Max(v12, v14);
  const V v18 = Ops::Min(v16, v15);
  const V v19 = Ops::Max(v16, v15);
  const V v20 = Ops::Min(v19, in[21]);
  const V v21 = Ops::Max(v19, in[21]);
  const V v22 = Ops::Max(v18, v20);
  const V v23 = Ops::Min(v17, v21);
  const V v24 = Ops::Max(v17, v21);
  const V v25 = Ops::Min(in[2], in[7]);
  const V v26 = Ops::Max(in[2], in[7]);
  const V v27 = Ops::Min(in[12], in[17]);
  const V v28 = Ops::Max(in[12], in[17]);
  const V v29 = Ops::Min(v25, v27);
  const V v30 = Ops::Max(v25, v27);
  const V v31 = Ops::Min(v26, v28);
  const V v32 = Ops::Max(v26, v28);
  const V v33 = Ops::Min(v31, v30);
  const V v34 = Ops::Max(v31, v30);
  const V v35 = Ops::Max(v29, in[22]);
  const V v36 = Ops::Min(v34, v35);
  const V v37 = Ops::Max(v34, v35);
  const V v38 = Ops::Min(v33, v36);
  const V v39 = Ops::Max(v33, v36);
  const V v40 = Ops::Min(v32, v37);
  const V v41 = Ops::Min(in[3], in[8]);
  const V v42 = Ops::Max(in[3], in[8]);
  const V v43 = Ops::Min(in[13], in[18]);
  const V v44 = Ops::Max(in[13], in[18]);
  const V v45 = Ops::Min(v41, v43);
  const V v46 = Ops::Max(v41, v43);
  const V v47 = Ops::Min(v42, v44);
  const V v48 = Ops::Min(v47, v46);
  const V v49 = Ops::Max(v47, v46);
  const V v50 = Ops::Min(v45, in[23]);
  const V v51 = Ops::Max(v45, in[23]);
  const V v52 = Ops::Min(v49, v51);
  const V v53 = Ops::Min(v48, v52);
  const V v54 = Ops::Max(v48, v52);
  const V v55 = Ops::Min(in[4], in[9]);
  const V v56 = Ops::Max(in[4], in[9]);
  const V v57 = Ops::Min(in[14], in[19]);
  const V v58 = Ops::Max(in[14], in[19]);
  const V v59 = Ops::Min(v55, v57);
  const V v60 = Ops::Max(v55, v57);
  const V v61 = Ops::Min(v56, v58);
  const V v62 = Ops::Min(v59, in[24]);
  const V v63 = Ops::Max(v59, in[24]);
  const V v64 = Ops::Min(v60, v63);
  const V v65 = Ops::Min(v61, v64);
  const V v66 = Ops::Min(v24, v38);
  const V v67 = Ops::Max(v24, v38);
  const V v68 = Ops::Min(v54, v62);
  const V v69 = Ops::Max(v54, v62);
  const V v70 = Ops::Max(v9, v22);
  const V v71 = Ops::Min(v10, v23);
  const V v72 = Ops::Max(v10, v23);
  const V v73 = Ops::Min(v67, v40);
  const V v74 = Ops::Min(v71, v70);
  const V v75 = Ops::Max(v71, v70);
  const V v76 = Ops::Min(v73, v39);
  const V v77 = Ops::Max(v73, v39);
  const V v78 = Ops::Min(v53, v68);
  const V v79 = Ops::Max(v53, v68);
  const V v80 = Ops::Min(v74, v76);
  const V v81 = Ops::Max(v74, v76);
  const V v82 = Ops::Min(v75, v66);
  const V v83 = Ops::Max(v75, v66);
  const V v84 = Ops::Min(v72, v81);
  const V v85 = Ops::Max(v72, v81);
  const V v86 = Ops::Max(v80, v82);
  const V v87 = Ops::Min(v84, v83);
  const V v88 = Ops::Max(v84, v83);
  const V v89 = Ops::Min(v85, v77);
  const V v90 = Ops::Max(v85, v77);
  const V v91 = Ops::Min(v69, v65);
  const V v92 = Ops::Max(v86, v79);
  const V v93 = Ops::Min(v87, v91);
  const V v94 = Ops::Max(v88, v50);
  const V v95 = Ops::Min(v89, v78);
  const V v96 = Ops::Min(v90, v92);
  const V v97 = Ops::Max(v93, v95);
  const V v98 = Ops::Min(v96, v94);
  const V v99 = Ops::Max(v97, v98);
  out[0] = v99;
}

}  // namespace
