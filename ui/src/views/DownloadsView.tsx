import type { SetActiveTab } from '../types'

export default function DownloadsView(_props: { setActiveTab: SetActiveTab }) {
  return <div />
}
