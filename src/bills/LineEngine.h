#pragma once

namespace lc {
class RecordRow;
}

namespace lc::bills {

// An engine that prices the goods lines of a bill kind with one (the sale
// pricing of the sales kinds). The kind gives it to each of its documents
// (BillDescriptor::attachHooks, BillDocument::setLineEngine); the document
// owns it and the line entry fills a typed or picked goods line through it.
class LineEngine {
public:
    virtual ~LineEngine() = default;

    // Fills goods line `row` from a goods row the line entry has read
    // already (BM_SP's columns), whatever the line takes with its goods
    // (price, discount, stock row, totals). False, line unchanged, when the
    // goods cannot be taken.
    virtual bool fillGoodsRow(int row, const RecordRow& goods) = 0;
};

} // namespace lc::bills
