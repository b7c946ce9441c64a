import { memo } from 'react'

export const Brand = memo(function Brand() {
  return (
    <div className="flex items-center gap-3 px-2 pb-6 pt-1">
      <div className="flex size-10 shrink-0 items-center justify-center rounded-xl border border-slate-200/60 bg-slate-100 p-1.5 shadow-md dark:border-slate-700/40 dark:bg-slate-800">
        <img src="/logo.png" alt="Harvio Logo" className="size-full object-contain" draggable={false} />
      </div>
      <div className="min-w-0">
        <h1 className="bg-gradient-to-r from-blue-600 via-blue-500 to-indigo-500 bg-clip-text text-xl font-bold lowercase text-transparent dark:from-blue-400 dark:via-blue-400 dark:to-indigo-400">
          Harvio
        </h1>
        <p className="text-[10px] text-slate-400 dark:text-slate-500">v2.0 Native Local</p>
      </div>
    </div>
  )
})
