// Failover groups of equivalent channels and where a dying stream goes next:
// what the player, the guide and the probe screen use.
export {
  addFailoverMember,
  addFailoverMembers,
  assertNotInOtherFailoverGroup,
  clearFailoverGroups,
  createFailoverGroup,
  createFailoverGroupsBulk,
  deleteEmptyFailoverGroups,
  deleteFailoverGroup,
  failoverMembershipOf,
  type FailoverGroup,
  type FailoverGroupSummary,
  type FailoverMemberView,
  getFailoverGroupMembers,
  isFailoverGroupEmpty,
  listFailoverGroups,
  moveFailoverMember,
  removeFailoverMember,
  renameFailoverGroup,
  reorderFailoverMembers,
} from './groups';
export { getFailoverCandidates, getFailoverPrimary, getTeamLinkFallbacks, getTeamLinkPrimary } from './candidates';
export { ALREADY_IN_GROUP, FailoverMembershipError, isMembershipError } from './membership';

// The names the guide's screens know these operations by.
export {
  createFailoverGroupsBulk as createFailoverGroups,
  deleteEmptyFailoverGroups as deleteFailoverGroups,
  clearFailoverGroups as deleteAllFailoverGroups,
  isFailoverGroupEmpty as isEmptyFailoverGroup,
} from './groups';
export { FailoverMemberItem, type FailoverMemberItemProps } from './FailoverMemberItem';
// The failover groups screen; the player's failover menu and the guide open it.
export { FailoverGroupList } from './FailoverGroupList';
export { FailoverGroupsHost, OPEN_FAILOVER_GROUPS_EVENT, openFailoverGroups } from './FailoverGroupsHost';
