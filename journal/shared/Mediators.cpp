/*
 * Keeps two program-wide pointers without locking; a setter swaps only the pointer, so a mediator
 * must be unset before it is destroyed.
 */
#include "journal/shared/Mediators.h"

namespace journal {
namespace {

IIndexMediator* indexMediator = nullptr;
ISearchMediator* searchMediator = nullptr;

}  // namespace

IIndexMediator* IndexMediator() noexcept { return indexMediator; }
void SetIndexMediator(IIndexMediator* mediator) noexcept { indexMediator = mediator; }
ISearchMediator* SearchMediator() noexcept { return searchMediator; }
void SetSearchMediator(ISearchMediator* mediator) noexcept { searchMediator = mediator; }

}  // namespace journal
