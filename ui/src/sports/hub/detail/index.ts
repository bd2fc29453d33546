// The game centre and the player card of the sports screens.
export { AthleteModal, type AthleteModalProps } from './AthleteModal';
export { GameDetailModal, type GameDetailModalProps } from './GameDetailModal';
export { detailVariantOf, type DetailVariant } from './detailRules';
