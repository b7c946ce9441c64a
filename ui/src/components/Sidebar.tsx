import { memo } from 'react'
import type { SetActiveTab, TabId } from '../types'
import { Brand } from './Brand'
import { ConnectionCard } from './ConnectionCard'
import { Navigation } from './Navigation'

interface SidebarProps {
  activeTab: TabId
  setActiveTab: SetActiveTab
}

export const Sidebar = memo(function Sidebar({ activeTab, setActiveTab }: SidebarProps) {
  return (
    <aside className="flex w-64 shrink-0 flex-col border-r border-slate-200 bg-white/60 p-4 backdrop-blur-md dark:border-slate-800 dark:bg-[#0e1017]/60">
      <Brand />
      <Navigation activeTab={activeTab} setActiveTab={setActiveTab} />
      <ConnectionCard setActiveTab={setActiveTab} />
    </aside>
  )
})
